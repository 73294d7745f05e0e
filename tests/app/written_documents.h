// Documents written for a test as another program or an older run may have written them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codecs/compress.h"
#include "page/document_format.h"

// A document of one line of Text, at 96 pixels per inch, and whatever tables Fill puts in.
inline void WriteTestDocument(const std::string& name, const std::string& text,
                              const std::function<void(TDocument&)>& Fill) {
  auto d = std::make_unique<TDocument>();
  for (size_t i = 0; i <= text.size(); ++i) {
    TDocumentCell& c = d->Cells[i];
    c.FontName = "Times New Roman";
    c.Size = 12;
    c.Position = TPoint(10 + 8 * int(i), 28);
    c.Code = i == 0 ? 0 : uint8_t(text[i - 1]);
  }
  d->LineHeight = 16;
  d->CurrentI = int16_t(text.size() + 1);
  d->MainFont.Name = "Times New Roman";
  d->MainFont.Size = 12;
  d->SavedPixelsPerInch = 96;
  Fill(*d);
  TCompress compress;
  WriteDocumentFile(name, BuildDocumentPayload(*d), compress);
}
