/*
 * Gets the name a command will write to, from the save dialog or from a test's Answer in its
 * place, and settles it before anything is written. AskSaveName keeps a fixed order:
 * ChooseSaveName picks the name, the request's Complete gives it the command's extension, and
 * ConfirmOverwrite asks about that completed name. The TSaveNameRequest is shared state: the
 * dialog reads its settings and writes the chosen type back into FilterIndex for Complete.
 */
#include "helpers/save_name.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

#include "helpers/small_helpers.h"
#include "platform/streams.h"

namespace {
// The extension a type's filter names first ("PNG Image (*.png *.PNG)" gives "png"); Fallback
// for a type without one ("All (*)").
QString SuffixOf(const QString& nameFilter, const QString& fallback) {
  // Only the first pattern inside the parentheses counts: "*.*" or a bare "*" gives the fallback,
  // and "*.PNG" gives "png".
  const QString pattern = nameFilter.section('(', 1).section(')', 0, 0).section(' ', 0, 0);
  return pattern.startsWith("*.") && pattern.size() > 2 && pattern.indexOf('*', 2) < 0 ? pattern.mid(2).toLower()
                                                                                       : fallback;
}

// The toolkit's save dialog: it never asks about an existing file (the question is asked about
// the completed name afterwards). Empty for Cancel.
std::string ShowSaveDialog(QWidget* parent, TSaveNameRequest& r) {
  QFileDialog dialog(parent, QString::fromStdString(r.Title), QString::fromStdString(r.Start));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QString::fromStdString(r.Filters).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  const QString fallback = QString::fromStdString(r.DefaultSuffix);
  dialog.setDefaultSuffix(fallback);
  // An index outside 1..count leaves the type selection to the dialog and the suffix at the
  // fallback.
  if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[r.FilterIndex - 1]);
    if (r.SuffixFollowsFilter) dialog.setDefaultSuffix(SuffixOf(filters[r.FilterIndex - 1], fallback));
  }
  // The suffix is retyped each time the user switches types; the lambda holds the dialog by
  // reference, which lives until exec returns.
  if (r.SuffixFollowsFilter)
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, fallback](const QString& nameFilter) {
      dialog.setDefaultSuffix(SuffixOf(nameFilter, fallback));
    });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // A filter not found in the list gives indexOf -1, so FilterIndex becomes 0.
  if (!filters.isEmpty()) r.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return dialog.selectedFiles().first().toStdString();
}
}  // namespace

std::string ChooseSaveName(QWidget* Parent, TSaveNameRequest& Request) {
  return Request.Answer ? Request.Answer(Request) : ShowSaveDialog(Parent, Request);
}

std::string AskSaveName(QWidget* Parent, TSaveNameRequest& Request) {
  std::string name = ChooseSaveName(Parent, Request);
  if (name.empty()) return {};
  // The extension first: the name asked about is the name written.
  if (Request.Complete) name = Request.Complete(name, Request.FilterIndex);
  // An empty name from Complete is a refusal the command has already explained, so no question
  // follows it.
  if (name.empty() || !ConfirmOverwrite(name, Request.Operation)) return {};
  return name;
}

std::string WithDefaultExtension(const std::string& Name, const std::string& Extension) {
  return ExtractFileExt(Name).empty() ? Name + "." + Extension : Name;
}

std::string ToolkitFilter(const std::string& Filter) {
  const QStringList parts = QString::fromStdString(Filter).split('|');
  QStringList out;
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)\\s*$"));
  // Entries go in description/patterns pairs; an odd last entry has no patterns and is dropped,
  // and an empty Filter gives "".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString description = parts[i];
    // "Other (*.c)|*.c" loses its " (*.c)" here before the patterns are added back, giving "Other
    // (*.c)"; a parenthesis without '*' stays.
    description.remove(trailingPatterns);
    out << description + " (" + patterns + ")";
  }
  return out.join(";;").toStdString();
}

const char* const PrintFileTitle = "Korvalis V - Print to File";

std::string AskPrintFileName(QWidget* Parent, const std::string& Folder,
                             const std::function<std::string(const std::string& Folder)>& Answer) {
  TSaveNameRequest request{
      .Title = PrintFileTitle, .Start = Folder, .Filters = "PDF Document (*.pdf)", .Operation = "Print"};
  // The test's Answer sees only the folder; FilterIndex stays 1, as there is one type.
  if (Answer) request.Answer = [&Answer](TSaveNameRequest& r) { return Answer(r.Start); };
  request.Complete = [](const std::string& chosen, int) {
    // The check ignores case, so "Plan.PDF" is kept and "Plan" becomes "Plan.pdf"; no
    // DefaultSuffix is set, so the dialog adds nothing itself.
    return QString::fromStdString(chosen).endsWith(".pdf", Qt::CaseInsensitive) ? chosen : chosen + ".pdf";
  };
  return AskSaveName(Parent, request);
}
