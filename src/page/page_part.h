// The page part of the main window: the picture, paste and image-object tables, page composition,
// the text painter, the undo store, and the text clipboard's selection helpers. The main window
// inherits it.
//
// Contract
// - The page part works on the page text it is given (a TTextPage that lives as long as it), on
//   the page tables it owns (`Pictures`, `Pastes` as globals, the counts and the image objects
//   here) and on the CAD engine `Figures`.
// - It answers the page operations the text engine asks of its host (composition, image-object
//   selection, deleting the selected text, the text undo snapshot); the rest of TTextHost
//   (controls, caret, scroll box, status bar) is the window's to answer, and so are the few
//   window services declared below (undo items, the back buffer, the rubber band, the Save command).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/cad_types.h"
#include "page/kept_pictures.h"
#include "page/page_tables.h"
#include "page/undo_store.h"
#include "text/text_host.h"

class QObject;
class QRect;
class QTimer;
class TKeptPixels;
class TMainImage;
class TBitmap;
class TCanvas;
class TGraphic;
class TSizeChangedImage;
class TTextPage;

// The layers of the page, bottom first: the one order in which the window composes the page, an
// export draws it and a print or its preview puts it on paper. Each of them walks this list; within
// a layer the entries go in table order (a later picture, paste or image object over an earlier
// one).
enum class TPageLayer { Pictures, Pastes, ImageObjects, Figures, Text };
inline constexpr std::array<TPageLayer, 5> PageLayerOrder{TPageLayer::Pictures, TPageLayer::Pastes,
                                                          TPageLayer::ImageObjects, TPageLayer::Figures,
                                                          TPageLayer::Text};

class TPagePart : public TTextHost {
public:
  explicit TPagePart(TTextPage& text);
  ~TPagePart() override;

  // ---- the page tables (the picture and paste tables are the globals Pictures and Pastes)
  uint8_t PictureCount = 0;
  uint8_t PasteCount = 0;
  int ImageCount = 0;
  TImageRecTable ImageRecs{};
  // The controls of the image objects 0 .. ImageCount - 1 (owned by the window's widgets).
  std::array<TSizeChangedImage*, MaxImageObjects> Images{};
  // The object under the resize frame, which the frame paints; -1 for none.
  int FramedImage = -1;

  // ---- composition
  // Recomposes the whole page into the back buffer (background, pictures, pastes, image objects,
  // shapes, back text, front text) and copies it onto the page image in one step; then the
  // rubber band and the text highlight are drawn again.
  void RefreshAllImages(QObject* Sender, bool NoHourglass) override;
  // Draws the page's layers onto Canvas as the composition does (background, pictures, pastes,
  // image objects, shapes without node ticks, back text, front text) and nothing else: no rubber
  // band, no highlight, no ticks. A failing layer is reported and left out.
  void ComposePage(TCanvas& Canvas) { ComposeLayers(Canvas, true); }
  // Composes Part of the page image (image pixels) through the back buffer, the figures as the
  // last composition of the view drew them (even while printing or an export lends the engine
  // another mapping).
  void ComposePagePart(const QRect& Part);
  // Paints text cells FirstCell .. the last text cell onto Canvas, back layer first; with
  // UseBackgroundColour the glyphs are painted out in the page colour.
  void RefreshText(TCanvas* Canvas, double XScale, double YScale, bool UseBackgroundColour, int FirstCell) override;
  void RefreshPicsFmTo(int First, int Last, TCanvas& Canvas);
  void RefreshPstsFmTo(int First, int Last, TCanvas& Canvas);
  void RefreshImagesFmTo(int First, int Last, TCanvas& Canvas, int DX, int DY);
  void RedrawShapes(TCanvas& Canvas);
  // The decoded picture of a file, kept while the file stays the same (see TKeptPictures); null
  // when the file is missing or cannot be decoded.
  TGraphic* CachedPicture(const std::string& FileName);
  // The picture of a picture or paste file as the page draws it: its kept decoding, see-through
  // (its transparent colour left out) as PicturesSeeThrough says at this drawing, whatever the
  // decoding was last drawn with. Every door that draws a picture or a paste (the composition,
  // the exports, printing and its preview) takes it from here.
  TGraphic* PagePicture(const std::string& FileName);
  // The graphic of image object Index as the page draws it, see-through as ImageObjectSeeThrough
  // says at this drawing; null when it has none.
  TGraphic* PageObjectGraphic(int Index);
  // Why the kept decoding of a file failed, in its reader's words ("" when it did not).
  std::string PictureProblem(const std::string& FileName) const { return PictureCache.Problem(FileName); }
  // The decoded picture of a file about to be placed on the page, kept as CachedPicture keeps it:
  // at no more than MostKeptPixels within the page's budget (its rectangle is not known yet).
  TGraphic* NewPagePicture(const std::string& FileName);
  void ClearPictureCache();
  // Decodes, side by side on worker threads, the page's picture and paste files that are not kept
  // yet, together with More (the image objects' files, say), so that the composition after an open
  // finds them decoded. Only files whose decoding is safe on any thread (BMP, PNG, JPEG) go ahead;
  // the others are decoded when first drawn.
  void DecodePicturesAhead(std::vector<TKeptPictures::TAhead> More);
  // Whether a picture file's decoding may run on a worker thread.
  static bool DecodableAhead(const std::string& FileName);
  // The decoded files of the image objects, kept while the files stay the same, so that opening
  // a document again does not decode its image objects again.
  TKeptPictures KeptImageObjects;
  // Drops the decoded pictures of files that no picture or paste of the page names, and the kept
  // decodings of files no image object names (after each composition). A new page keeps what the
  // page before decoded until its first composition, so an unchanged file it shows again is not
  // decoded again.
  void TrimPictureCache();
  // How many files' pictures are kept decoded.
  size_t KeptPictureCount() const { return PictureCache.Count(); }

  // ---- the memory of the page's pictures
  // A picture is kept at the size it is drawn at (with room for printing and exports), not at its
  // own when that is larger: the most pixels the page can use of FileName, from the largest
  // rectangle a picture, paste or image object of the page draws it in (or Drawn, for a file not
  // on the page yet), within MostKeptPixels.
  int64_t WantedPixels(const std::string& FileName, int64_t Drawn = 0) const;
  // The most pixels a new decoding of FileName may keep, wanting Wanted, so that the decoded
  // pictures of the page (pictures, pastes and image objects together, each file once) stay within
  // PagePictureBytes: Wanted while there is room, less when there is little, 0 when there is too
  // little to show it (it is left out, and said so).
  int64_t PixelsWithinBudget(const std::string& FileName, int64_t Wanted) const;
  // What the decoded pictures of the files the page names take, the file Except left out, the
  // pictures image objects hold apart from them (ObjectPictureBytes), and the pictures the undo
  // history holds (ImageUndoBytes).
  int64_t KeptPictureBytes(const std::string& Except = {}) const;
  // The bytes of the pictures the image-object undo entries hold that the page's objects do not
  // share: each pixel store counted once, however many entries keep it.
  int64_t ImageUndoBytes() const;
  // The bytes of the pictures of the page's image objects that hold pixels of their own, apart
  // from the kept decodings (whose pixel stores are Counted): pasted, made from a selection,
  // edited. Each pixel store counted once.
  int64_t ObjectPictureBytes(std::unordered_set<const void*> Counted) const;
  // What a new picture adds to the page's pictures: nothing when an object of the page or an undo
  // step already holds its pixels (a paste of the same clipboard bytes), else its bytes.
  int64_t NewPictureBytes(const TGraphic* Graphic) const;
  // Why a picture left out for the budget is not shown (the reader's reason in the message).
  static std::string LeftOutText();

  // ---- animated pictures of image objects
  // An animated GIF object plays in a picture of its own (helpers/gif_painter.h); each new frame
  // lands here. The framed object repaints its control; any other is composed again into the page
  // (its rectangle only, with the layers above it) once the events before it have run, while the
  // page has nothing drawn straight onto it that a composition would wipe
  // (PageTakesAnimationFrames); a frame that comes meanwhile is left out. Listeners (the print
  // preview) hear of every frame of an object that is not framed.
  void ImageObjectFrameChanged(TSizeChangedImage* Control);
  std::function<void(int Index)> OnImageObjectFrame;

  // ---- image objects, selection helpers
  bool DeselectImage(QObject* Sender, bool StoreRect) override;
  void DeleteSelectedText(QObject* Sender) override;
  void TrimSelectionToText() override;

  // ---- the undo store
  void PushTextUndo(QObject* Sender) override;
  void PushPictureUndo(QObject* Sender);
  void PushPasteUndo(QObject* Sender);
  // A save turned these pastes into these pictures (the tables as saved are the page's now): the
  // undo copies from before the save are read with them in mind.
  void PastesBecamePictures(const std::vector<std::pair<TPasteRec, TPictureRec>>& Saved);
  // Called after the CAD engine recorded a shape change: one page entry that takes back every
  // engine entry recorded since the store last looked. Nothing when the engine recorded nothing.
  void PushShapeUndo();
  void UndoText(QObject* Sender) override;
  void BeginTextChange() override;
  bool EndTextChange(QObject* Sender, bool Record) override;
  void UndoPicture(QObject* Sender);
  void UndoPaste(QObject* Sender);
  // Undoes engine entries until the engine is back at the newest shape entry's depth.
  void UndoShape();
  void RemoveUndoKind(uint8_t Kind);
  // Called after a change of the image objects with the objects as they were before it: undo puts
  // them back (RestoreImageObjects).
  void PushImageObjectUndo(TImageObjectsEntry Entry);
  // Gives back the image objects of the newest image-object entry.
  void UndoImageObject(QObject* Sender);
  // Typed characters: the first of a run takes a text snapshot; the run goes on while the caret
  // stays in the cell the last typed character left it in and no undo entry came between.
  void PushTypingUndo(QObject* Sender, int CaretCell) override;
  void TypingDone(int CaretCell) override;
  // A save ends the run: the next typed character starts a step of its own, so that Undo after a
  // save takes back only what was typed since.
  void EndTypingRun() { UndoState.TypingSerial = ~uint64_t(0); }
  // The undo button and Undo > Last: the newest change of any kind; with ShapesOnly the newest
  // shape change.
  void UndoLast(QObject* Sender, bool ShapesOnly);
  // Whether UndoLast with the same ShapesOnly would take back a change to the figures.
  bool NextUndoTakesShapes(bool ShapesOnly) const;
  void CheckUndoSpace(QObject* Sender, std::string& SizeText);
  void AskRecoverUndoSpace(const std::string& Drive, const std::string& PercentText);
  static int64_t UndoStreamSize(const TUndoFile& File);
  void InitUndoFiles();
  bool CreateUndoFiles();
  bool DeleteUndoFiles();
  // A new page: every undo entry goes (the files are created again).
  void ResetUndo();
  void SyncFontStyleButtons();
  TUndoState UndoState;

  // ---- what the window answers for the page part
  // The Undo menu items of a kind (Undo menu and the page pop-up's Undo menu).
  virtual void SetUndoItemsEnabled(TUndoKind Kind, bool Enabled) = 0;
  virtual void SetUndoMenuEnabled(bool Enabled) = 0;
  // The Save command, run when the user wants to save before the undo files are reset.
  virtual void SaveBeforeUndoReset(QObject* Sender) = 0;
  // Puts the image objects of an entry back on the page in place of those there.
  virtual void RestoreImageObjects(TImageObjectsEntry& Entry) = 0;
  // The back buffer of the page renderer.
  virtual TBitmap* PageBackBuffer() = 0;
  // Draws the rubber band again when it is shown (the copied buffer wiped it).
  virtual void RedrawSelectionBand() = 0;
  // The page image (null while there is none).
  virtual TMainImage* PageImageControl() = 0;
  // Whether a part of the page may be composed again for a new frame of an animated object: the
  // page shows no node ticks, no figure being drawn or dragged, no rubber band, no text highlight,
  // and no file is being read or written.
  virtual bool PageTakesAnimationFrames() = 0;
  // Whether image object Index is drawn see-through (the pixels of its transparent colour left
  // out): the "Transparent Images" option, asked at each drawing.
  virtual bool ImageObjectSeeThrough(int Index) = 0;
  // Whether the page's pictures and pastes are drawn see-through: the "Transparent Images" option,
  // asked at each drawing.
  virtual bool PicturesSeeThrough() = 0;

protected:
  void EnableUndoButton();
  TTextPage& PageText;

private:
  // The composition's layers; the text only WithText.
  void ComposeLayers(TCanvas& Canvas, bool WithText);
  // Composes the rectangles of the frames that came since the last call.
  void ComposeAnimationFrames();
  TRect AnimationOwed;
  std::unique_ptr<QTimer> AnimationTimer;
  // The page's objects are being drawn: a frame a picture paints as it starts is drawn already.
  bool DrawingImageObjects = false;
  // Lives as long as the page part (the pictures' frame handlers check it).
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  void TakeSnapshot(int Kind, std::vector<uint8_t>& Out);
  void RestoreSnapshot(int Kind, const std::vector<uint8_t>& In);
  // Writes the held snapshot of a kind to its file and holds Before in its place (the page as it
  // was before the change being recorded); false when the record could not be written.
  bool PushSnapshotOf(int Kind, std::vector<uint8_t> Before, QObject* Sender);
  void PushSnapshot(int Kind, QObject* Sender);
  bool UndoSnapshot(int Kind);
  // After an undo copy numbered Copy of the pictures or the pastes was given back: the pastes a
  // save turned into pictures stand as pictures, or go with their paste's step.
  void FollowSavedPastes(int Kind, int Copy);
  // The copies of a kind pushed from now on are numbered from Count + 1 up: newer than the saves.
  void NewerThanSaves(int Kind, int Count);
  void PushKind(uint8_t Kind);
  // Forgets the oldest entry of the undo stack (its kind's own record with it where it is kept
  // in memory).
  void ForgetOldestUndo();
  // Forgets every step of a kind kept in the undo files (no room for a record of them).
  void ForgetUndoSteps(int Kind);
  TKeptPictures PictureCache;
  // The engine's mapping and zoom level when the view was last composed.
  TMappingRec ViewMapping{};
  uint8_t ViewZoomLevel = 4;
  bool ViewComposed = false;
  // The back buffer's pixel memory, kept across the sizes of the page image.
  std::unique_ptr<TKeptPixels> BufferPixels;
};

// Reads a picture file's graphic from Stream; a GIF that holds no frame to show once read is
// refused, with what its reader met (a block of an unknown kind that hid its frames).
class TStream;
void LoadPictureFrom(TGraphic& Graphic, TStream& Stream);

// Decodes the whole of a loaded picture (some classes read only a header on loading), so that a
// damaged or oversized picture raises its error now and not when it is first drawn.
void DecodeWholePicture(TGraphic& Graphic);
// A picture kept smaller than its file is held in the drawing format (32-bit), so that no drawing
// converts it again.
void KeepDrawable(TGraphic& Graphic);
// What a decoded picture takes in memory (an estimate for the classes that keep no bitmap).
int64_t PictureBytes(const TGraphic* Graphic);
// Where a picture's main pixel (or record) memory lies: copies sharing it give the same address;
// null for a picture without one.
const void* PixelStore(const TGraphic* Graphic);

// The most pixels one picture is kept at (64 MB in the drawing format), and the most the decoded
// pictures of a page take together; a picture kept smaller takes up to DrawnScale times the pixels
// it is drawn at (twice its drawn width and height: printing and exports draw it larger).
inline constexpr int64_t MostKeptPixels = int64_t(16) << 20;
inline constexpr int64_t PagePictureBytes = int64_t(256) << 20;
inline constexpr int64_t DrawnScale = 4;
// Fewer pixels than this left in the budget: the picture is left out.
inline constexpr int64_t LeastKeptPixels = int64_t(64) << 10;

// The page's clipboard formats: its own formatted text and rich text (registered at start-up),
// and the formats it can paste, in the order it prefers them.
extern unsigned FormattedTextFormat;
extern unsigned RichTextFormat;
extern std::array<unsigned, 9> HandledClipboardFormats;
// The clipboard holds a format the page can paste (one of HandledClipboardFormats); enables the
// paste button and menu item.
bool ClipboardHasPasteFormat();
