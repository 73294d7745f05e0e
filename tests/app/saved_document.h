// What File > Save writes of the page, for tests that compare the page with its file: the document
// a file holds, read back by the document reader, and the document the window would write now (a
// copy written as a recovery copy is, which leaves the page, its names and its mark alone; or its
// bytes before the compression). The caret's cell and line are left out: moving the caret changes
// no document.
#pragma once

#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "codecs/compress.h"
#include "page/document_format.h"
#include "platform/streams.h"

// The caret's cell and line, and the places the layout gave the empty cells after the last
// character, left out of a document read back: they hold nothing, and the text's own steps neither
// keep nor give them back.
inline void LeaveOutCaretAndEmptyPlaces(TDocument& Doc) {
  Doc.CurrentI = 0;
  Doc.CaretY = 0;
  size_t last = 0;
  for (size_t i = 1; i < Doc.Cells.size(); ++i)
    if (Doc.Cells[i].Code != 0) last = i;
  for (size_t i = last + 2; i < Doc.Cells.size(); ++i)
    if (Doc.Cells[i].Code == 0) Doc.Cells[i].Position = TPoint();
}

// The document in the file, or null when it cannot be read (the caret and the empty cells' places
// left out).
inline std::unique_ptr<TDocument> DocumentInFile(const std::string& Name) {
  TCompress compress;
  auto doc = std::make_unique<TDocument>();
  if (ReadDocumentBytes(ReadWholeFile(Name), compress, *doc).Status != TDocReadStatus::Ok) return nullptr;
  LeaveOutCaretAndEmptyPlaces(*doc);
  return doc;
}

// The document File > Save would write of the page now, written in Folder (a folder of the test's,
// emptied before and after: the files written beside the document take the same names each time).
inline std::unique_ptr<TDocument> DocumentOfPage(TForm1& Form, const std::string& Folder) {
  QDir dir(QString::fromStdString(Folder));
  dir.removeRecursively();
  dir.mkpath(".");
  const std::string name = Folder + "/page.zqv";
  Form.WritePageDocument(&Form, name, false);
  auto doc = DocumentInFile(name);
  dir.removeRecursively();
  return doc;
}

// The same document from the bytes the file would hold before their compression (the writer's
// payload, read by the document reader): nothing is written, and the compression, which takes
// most of a write, is left out. A command that changes what the page saves changes these bytes
// exactly when it changes the file's.
inline std::unique_ptr<TDocument> DocumentPayloadOfPage(TForm1& Form, const std::string& Folder) {
  QDir(QString::fromStdString(Folder)).mkpath(".");
  const std::vector<uint8_t> payload = Form.PageDocumentPayload(&Form, Folder + "/page.zqv");
  auto doc = std::make_unique<TDocument>();
  TDocumentRec runs;
  if (ReadDocumentPayload(payload, *doc, runs).Status != TDocReadStatus::Ok) return nullptr;
  LeaveOutCaretAndEmptyPlaces(*doc);
  return doc;
}

// What differs between two documents ("" when nothing does; "unreadable" when one is missing).
inline std::string DocumentDifference(const TDocument* A, const TDocument* B) {
  if (!A || !B) return "unreadable";
  for (size_t i = 0; i < A->Cells.size(); ++i)
    if (!(A->Cells[i] == B->Cells[i])) {
      const TDocumentCell &a = A->Cells[i], &b = B->Cells[i];
      return "cells (" + std::to_string(i) + (a.Code != b.Code ? " code" : "") +
             (a.Position.X != b.Position.X || a.Position.Y != b.Position.Y
                  ? " at " + std::to_string(a.Position.X) + "," + std::to_string(a.Position.Y) + " / " +
                        std::to_string(b.Position.X) + "," + std::to_string(b.Position.Y)
                  : "") +
             (a.FontName != b.FontName || a.Size != b.Size || a.Style != b.Style || a.Color != b.Color ? " font" : "") +
             (a.Offset != b.Offset ? " offset" : "") + ")";
    }
  if (A->MetricFlag != B->MetricFlag) return "unit";
  if (A->PageStyle != B->PageStyle || A->LeftMargin != B->LeftMargin || A->TopMargin != B->TopMargin ||
      A->RightMargin != B->RightMargin || A->BottomMargin != B->BottomMargin)
    return "paper or margins";
  if (A->Shapes != B->Shapes) return "figures or page colour";
  if (!(A->MainFont == B->MainFont) || A->MainFontSize != B->MainFontSize || A->FontComboText != B->FontComboText ||
      A->CharsetText != B->CharsetText || A->LineHeight != B->LineHeight)
    return "main font or line height";
  if (!(A->PictureTable == B->PictureTable) || A->PictureCount != B->PictureCount) return "pictures";
  if (!(A->PasteTable == B->PasteTable) || A->PasteCount != B->PasteCount) return "pastes";
  if (A->ImageCount != B->ImageCount || !(A->ImageRecs == B->ImageRecs)) return "image objects";
  if (!(*A == *B)) return "other fields";
  return "";
}
