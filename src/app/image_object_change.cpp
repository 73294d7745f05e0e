#include "app/image_object_change.h"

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
int OpenScopes = 0;

std::vector<uint8_t> BytesOf(const TGraphic* Graphic) {
  if (!Graphic) return {};
  TMemoryStream s;
  const_cast<TGraphic*>(Graphic)->SaveToStream(s);
  return s.Data;
}
}  // namespace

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
  if (out) out->Transparent = Graphic->Transparent;
  return out;
}

TImageObjectsEntry KeepImageObjects(TForm1& Form) {
  TImageObjectsEntry kept;
  kept.Selected = Form.SelectedImage;
  for (int i = 0; i < Form.ImageCount && i < MaxImageObjects; ++i) {
    TKeptImageObject k;
    k.Rec = Form.ImageRecs[size_t(i)];
    if (TSizeChangedImage* c = Form.Images[size_t(i)]) k.Graphic = CopyOfGraphic(c->Picture.Graphic());
    kept.Objects.push_back(std::move(k));
  }
  return kept;
}

bool SameImageObjects(TForm1& Form, const TImageObjectsEntry& Kept) {
  if (int(Kept.Objects.size()) != Form.ImageCount) return false;
  for (int i = 0; i < Form.ImageCount; ++i) {
    const TKeptImageObject& k = Kept.Objects[size_t(i)];
    if (!(k.Rec == Form.ImageRecs[size_t(i)])) return false;
    TSizeChangedImage* c = Form.Images[size_t(i)];
    const TGraphic* now = c ? c->Picture.Graphic() : nullptr;
    if (!now != !k.Graphic) return false;
    if (!now) continue;
    const TGraphic& kept = *k.Graphic;
    if (typeid(*now) != typeid(kept) || BytesOf(now) != BytesOf(&kept)) return false;
  }
  return true;
}

TImageObjectChange::TImageObjectChange(TForm1& Form, QObject* Sender)
    : Form(Form), Sender(Sender), Outermost(OpenScopes == 0) {
  ++OpenScopes;
  if (!Outermost) return;
  Before = KeepImageObjects(Form);
  MarksAtOpen = TDocumentMark::Now();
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
  Form.PushImageObjectUndo(std::move(Before));
  // The objects differ from those kept: a change of the image objects, made in this step's scope.
  ImageObjectChanges.Note(&Form.ImageRecs);
  (void)Sender;
}
