// One undo step for one text command. A command opens a TTextChange before it changes the page
// text; when the scope closes and the text differs from what it was at the opening, the host
// records one text undo entry holding the text as it was and marks the document modified. A
// command that changed nothing records nothing and leaves the mark alone. Scopes may nest (a
// command calling another): only the outermost one records.
#pragma once

#include "text/text_host.h"

class QObject;

class TTextChange {
public:
  // Record false: the change marks the document but takes no undo entry of its own.
  TTextChange(TTextHost& Host, QObject* Sender, bool Record = true) : Host(Host), Sender(Sender), Record(Record) {
    Host.BeginTextChange();
  }
  ~TTextChange() { Host.EndTextChange(Sender, Record); }
  TTextChange(const TTextChange&) = delete;
  TTextChange& operator=(const TTextChange&) = delete;

private:
  TTextHost& Host;
  QObject* Sender;
  bool Record;
};
