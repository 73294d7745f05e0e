/*
 * Keeps the page's image objects as they were when a scope opens and, when the outermost scope
 * closes, compares them with the page as it is now. If they differ, the kept set becomes an undo
 * entry and a change note. If they are the same, marks made only by object notes meanwhile are
 * taken back. Kept pictures are copies shared through a cache keyed by the live graphic's address,
 * so a picture unchanged between steps is copied once. Sameness is tested first by shared storage
 * and then, when that fails, by comparing the saved bytes.
 */
#include "app/image_object_change.h"

#include <map>
#include <typeinfo>

#include "app/main_window.h"
#include "page/table_changes.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "helpers/page_surface.h"
#include "helpers/zqv_gif.h"
#include "platform/metafile.h"
#include "platform/streams.h"

namespace {
// Nesting depth of TImageObjectChange scopes; only the scope that found it at zero keeps, compares
// and pushes.
int OpenScopes = 0;

// The graphic as its own SaveToStream writes it, empty for null; this is the last-resort content
// comparison.
std::vector<uint8_t> BytesOf(const TGraphic* Graphic) {
  if (!Graphic) return {};
  TMemoryStream s;
  const_cast<TGraphic*>(Graphic)->SaveToStream(s);
  return s.Data;
}
}  // namespace

// Makes a copy of the same concrete class, except that a GIF is copied into a TZQVGif; any class
// not listed here gives null.
std::unique_ptr<TGraphic> CopyOfGraphic(const TGraphic* Graphic) {
  if (!Graphic) return nullptr;
  std::unique_ptr<TGraphic> out;
  if (const auto* png = dynamic_cast<const TPNGImage*>(Graphic)) {
    auto c = std::make_unique<TPNGImage>();
    c->Assign(*png);
    out = std::move(c);
  } else if (const auto* b = dynamic_cast<const TBitmap*>(Graphic)) {
    out = std::make_unique<TBitmap>(*b);
  } else if (const auto* m = dynamic_cast<const TMetafile*>(Graphic)) {
    auto c = std::make_unique<TMetafile>();
    *c = *m;
    out = std::move(c);
  } else if (const auto* gif = dynamic_cast<const TGIFImage*>(Graphic)) {
    auto c = std::make_unique<TZQVGif>();
    c->Assign(gif);
    out = std::move(c);
  } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Graphic)) {
    auto c = std::make_unique<TJPEGImage>();
    *c = *jpeg;
    out = std::move(c);
  }
  return out;
}

// A quick test that gives true only when type, size and facts match and the picture data is shared
// (or, for JPEG, equal and non-empty); false does not prove the contents differ.
bool SameGraphic(const TGraphic& A, const TGraphic& B) {
  if (&A == &B) return true;
  if (typeid(A) != typeid(B) || A.Width() != B.Width() || A.Height() != B.Height() || !(A.Facts() == B.Facts()))
    return false;
  // Pictures whose pixels are shared (a copy not changed since) are the same; pixels changed in
  // either have been copied apart.
  if (const auto* a = dynamic_cast<const TBitmap*>(&A)) {
    const auto& b = static_cast<const TBitmap&>(B);
    return a->Image().constBits() == b.Image().constBits() && a->Image().format() == b.Image().format();
  }
  if (const auto* a = dynamic_cast<const TMetafile*>(&A)) {
    const auto& b = static_cast<const TMetafile&>(B);
    return a->Enhanced == b.Enhanced && a->Records.SharedWith(b.Records);
  }
  if (const auto* a = dynamic_cast<const TJPEGImage*>(&A)) {
    const auto& b = static_cast<const TJPEGImage&>(B);
    return a->Data() == b.Data() && !a->Data().empty();
  }
  if (const auto* a = dynamic_cast<const TGIFImage*>(&A)) {
    const auto& b = static_cast<const TGIFImage&>(B);
    // Frame counts and the global colour table must match before the lists themselves are
    // compared.
    if (a->Images.Count() != b.Images.Count() || !(a->Header.ColorMap.Colors == b.Header.ColorMap.Colors)) return false;
    // Copies of one picture showing its one list of frames.
    if (a->Images.SharedWith(b.Images)) return true;
    // Lists that are not shared still count as the same when each frame shares its data and has
    // the same place, size, transparency, colours and extension count.
    for (int i = 0; i < a->Images.Count(); ++i) {
      const TGIFSubImage& f = *a->Images[i];
      const TGIFSubImage& g = *b.Images[i];
      if (!f.Data.SharedWith(g.Data) || f.Left() != g.Left() || f.Top() != g.Top() || f.Width() != g.Width() ||
          f.Height() != g.Height() || f.Transparent != g.Transparent || !(f.ColorMap.Colors == g.ColorMap.Colors) ||
          f.Extensions.Count() != g.Extensions.Count())
        return false;
    }
    return true;
  }
  // Any other graphic class is the same only as itself.
  return false;
}

namespace {
// The copy last kept of each of the page's pictures: an entry that finds the picture unchanged
// shares that copy instead of making another. A copy lives as long as an entry holds it.
std::map<const TGraphic*, std::weak_ptr<TGraphic>>& KeptCopies() {
  static std::map<const TGraphic*, std::weak_ptr<TGraphic>> copies;
  return copies;
}

// Expired entries go first. A kept copy is reused only if it is still SameGraphic with the live
// picture, which also covers a new graphic that reuses a freed address. Otherwise a fresh copy
// replaces the entry, e.g. after the picture's pixels were changed.
std::shared_ptr<TGraphic> SharedCopyOf(const TGraphic* Graphic) {
  if (!Graphic) return nullptr;
  auto& copies = KeptCopies();
  std::erase_if(copies, [](const auto& entry) { return entry.second.expired(); });
  if (auto it = copies.find(Graphic); it != copies.end())
    if (std::shared_ptr<TGraphic> kept = it->second.lock(); kept && SameGraphic(*Graphic, *kept)) return kept;
  std::shared_ptr<TGraphic> copy(CopyOfGraphic(Graphic));
  // A class CopyOfGraphic cannot copy gives null and is not cached.
  if (copy) copies[Graphic] = copy;
  return copy;
}
}  // namespace

// Slots with no control keep their record and a null graphic, so the kept list has one entry for
// each counted slot up to MaxImageObjects.
TImageObjectsEntry KeepImageObjects(TForm1& Form) {
  TImageObjectsEntry kept;
  kept.Selected = Form.SelectedImage;
  for (int i = 0; i < Form.ImageCount && i < MaxImageObjects; ++i) {
    TKeptImageObject k;
    k.Rec = Form.ImageRecs[size_t(i)];
    if (TSizeChangedImage* c = Form.Images[size_t(i)]) k.Graphic = SharedCopyOf(c->Picture.Graphic());
    kept.Objects.push_back(std::move(k));
  }
  return kept;
}

bool SameImageObjects(TForm1& Form, const TImageObjectsEntry& Kept) {
  // A different number of objects is a change without looking further.
  if (int(Kept.Objects.size()) != Form.ImageCount) return false;
  for (int i = 0; i < Form.ImageCount; ++i) {
    const TKeptImageObject& k = Kept.Objects[size_t(i)];
    if (!(k.Rec == Form.ImageRecs[size_t(i)])) return false;
    TSizeChangedImage* c = Form.Images[size_t(i)];
    const TGraphic* now = c ? c->Picture.Graphic() : nullptr;
    // Exactly one side having a graphic is a change.
    if (!now != !k.Graphic) return false;
    if (!now) continue;
    const TGraphic& kept = *k.Graphic;
    if (SameGraphic(*now, kept)) continue;
    // Storage not shared: the same class with identical saved bytes still counts as unchanged.
    if (typeid(*now) != typeid(kept) || BytesOf(now) != BytesOf(&kept)) return false;
  }
  return true;
}

// Inner scopes only count themselves, so a command nested in another gives one undo step.
TImageObjectChange::TImageObjectChange(TForm1& Form, QObject* Sender)
    : Form(Form), Sender(Sender), Outermost(OpenScopes == 0) {
  ++OpenScopes;
  if (!Outermost) return;
  Before = KeepImageObjects(Form);
  MarksAtOpen = TDocumentMark::Now();
  // The note count at open lets the close tell how many of the marks made meanwhile came from
  // object notes.
  NotesAtOpen = ImageObjectChanges.Count();
}

TImageObjectChange::~TImageObjectChange() {
  --OpenScopes;
  if (!Outermost) return;
  if (SameImageObjects(Form, Before)) {
    // Nothing changed: when the objects' notes were all the marking changes made meanwhile, they
    // go from the mark again.
    if (TDocumentMark::NotedSince(MarksAtOpen) == ImageObjectChanges.Count() - NotesAtOpen)
      TDocumentMark::TakeBack(MarksAtOpen);
    return;
  }
  // Before is moved into the undo stack, so it is empty after this line and must not be read.
  Form.PushImageObjectUndo(std::move(Before));
  // The objects differ from those kept: a change of the image objects, made in this step's scope.
  ImageObjectChanges.Note(&Form.ImageRecs);
  (void)Sender;
}
