// The name of a file a command writes, asked of the user, by one rule for every such command (the
// document's Save As, printing to a file, the picture exports, the shapes and macro files): the
// file dialog never asks about an existing file itself; the name chosen gets the extension the
// command writes under; and only then, about that completed name, the one written, the user is
// asked "The File: <name> already exists. Overwrite?".
#pragma once

#include <functional>
#include <string>

class QWidget;

struct TSaveNameRequest {
  std::string Title = {};
  // Where the dialog opens: a folder (with its trailing '/'), or a proposed file with its folder.
  std::string Start = {};
  // The file types offered, as the toolkit's filter list: "Text (*.a *.b);;Other (*.c)".
  std::string Filters = {};
  // The chosen type, 1-based: the one selected when the dialog opens, the user's choice after.
  int FilterIndex = 1;
  // The extension (without its dot) the dialog gives a name typed without one; with
  // SuffixFollowsFilter the chosen type's first pattern gives it, this one standing for a type
  // without a pattern of its own.
  std::string DefaultSuffix = {};
  bool SuffixFollowsFilter = false;
  // The command, as its refusals name it: "Exiting " + Operation.
  std::string Operation = {};
  // The tests' answer in place of the dialog, when set: the chosen name, empty for Cancel (it may
  // change FilterIndex as the user's choice would).
  std::function<std::string(TSaveNameRequest&)> Answer = {};
  // The name written, from the name chosen and the chosen type: the command's extension added or
  // put in place of another. Empty refuses the name (the command has said why). Null keeps the
  // chosen name as it is.
  std::function<std::string(const std::string& Chosen, int FilterIndex)> Complete = {};
};

// The save dialog alone (or Request.Answer): the name chosen, empty for Cancel. Only for a name
// chosen again while AskSaveName's Complete runs; every other caller goes through AskSaveName.
std::string ChooseSaveName(QWidget* Parent, TSaveNameRequest& Request);

// The save dialog (or Request.Answer), then Request.Complete, then ConfirmOverwrite about the
// completed name. Returns the name to write; empty for Cancel, a refused name, No, or a read-only
// file (the last two say "Exiting " + Operation).
std::string AskSaveName(QWidget* Parent, TSaveNameRequest& Request);

// Name with "." + Extension added when its file name has no extension: "Mine" gives "Mine.zqm",
// a folder with a dot in its name does not count ("a.b/Mine" gives "a.b/Mine.zqm").
std::string WithDefaultExtension(const std::string& Name, const std::string& Extension);

// "Text|*.a;*.b|Other (*.c)|*.c" as the toolkit's filter list: each description followed by its
// patterns once (a pattern list the description already ends with is not shown twice).
std::string ToolkitFilter(const std::string& Filter);

// The title of the dialogs that ask for the PDF file a print goes to.
extern const char* const PrintFileTitle;
// The PDF file a print writes, asked in Folder: ".pdf" is added to a name that does not end so.
// Answer, when set, answers in place of the dialog (tests); empty for Cancel.
std::string AskPrintFileName(QWidget* Parent, const std::string& Folder,
                             const std::function<std::string(const std::string& Folder)>& Answer);
