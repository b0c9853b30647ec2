/*
 * Converts a filter of the form description|patterns|description|patterns into Qt name filters,
 * derives the default suffix and enforces it on saved names, then runs the Qt dialog or a script.
 * For saving, Execute appends the suffix when the typed name lacks it; because Qt checked only the
 * typed name, it asks before replacing an existing file under the extended name. The scripted
 * dialog records each opening and hands out queued file lists, treating an empty list or an empty
 * queue as a cancel.
 */
#include "ui/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <cctype>

#include "base/file_io.h"

namespace karovel::ui {

namespace {

// Empty parts are kept: "a||b" splits into "a", "", "b", and "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Only spaces are trimmed; a text of nothing but spaces gives an empty one.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> QtNameFilters(const std::string& filter) {
  std::vector<std::string> out;
  const std::vector<std::string> parts = Split(filter, '|');
  // Parts are taken in pairs, so a trailing description without patterns is dropped, and so is a
  // pair whose patterns are all blank.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns;
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      const std::string p = Trim(pattern);
      if (p.empty()) continue;
      if (!patterns.empty()) patterns += ' ';
      patterns += p;
    }
    if (patterns.empty()) continue;
    // Qt reads the patterns from the last parentheses; drop a copy the description already shows.
    std::string description = Trim(parts[i]);
    // Example: "Maps (*.rmp)|*.rmp" gives patterns "*.rmp"; the description already ends in
    // "(*.rmp)", so it is cut to "Maps" and the result is "Maps (*.rmp)" rather than one with two
    // sets of parentheses.
    const std::string shown = "(" + patterns + ")";
    if (description.size() >= shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0)
      description = Trim(description.substr(0, description.size() - shown.size()));
    out.push_back(description + " " + shown);
  }
  return out;
}

std::string QtDefaultSuffix(const std::string& defaultExtension) {
  // Leading stars and dots are stripped: "*.rmp", ".rmp" and "rmp" all give "rmp".
  size_t start = 0;
  while (start < defaultExtension.size() &&
         (defaultExtension[start] == '*' || defaultExtension[start] == '.'))
    ++start;
  return defaultExtension.substr(start);
}

std::string WithSaveExtension(const std::string& path, const std::string& defaultExtension) {
  const std::string suffix = QtDefaultSuffix(defaultExtension);
  const std::string name = FileNamePart(path);
  // An empty name part or an empty suffix leaves the path exactly as given.
  if (name.empty() || suffix.empty()) return path;
  const std::string ending = "." + suffix;
  // The name must be longer than the ending, so a file named just ".rmp" still gets the extension;
  // the comparison ignores ASCII case, so "MAP.RMP" is kept as it is.
  if (name.size() > ending.size()) {
    bool same = true;
    for (size_t i = 0; i < ending.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) ==
                         std::tolower(static_cast<unsigned char>(ending[i]));
    if (same) return path;
  }
  return path + ending;
}

namespace {

// Qt asked about the name as typed; the extension may make it another, existing file.
bool MayReplace(QWidget* parent, const std::string& path) {
  const QString name = QString::fromStdString(path);
  if (!QFileInfo::exists(name)) return true;
  return QMessageBox::question(parent, QStringLiteral("Confirm Save As"),
                               QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

bool QtFileDialog::Execute() {
  // Without a parent, the active window owns the dialog.
  QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setSizeGripEnabled(true);
  QStringList nameFilters;
  for (const std::string& f : QtNameFilters(filter)) nameFilters << QString::fromStdString(f);
  if (!nameFilters.isEmpty()) dialog.setNameFilters(nameFilters);
  dialog.setDefaultSuffix(QString::fromStdString(QtDefaultSuffix(defaultExtension)));
  if (!initialDir.empty()) dialog.setDirectory(QString::fromStdString(initialDir));
  if (kind_ == FileDialogKind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // Qt asks before overwriting by default
  }
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  while (true) {
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    std::vector<std::string> names;
    for (const QString& file : chosen) names.push_back(file.toStdString());
    if (kind_ == FileDialogKind::Save) {
      const std::string named = WithSaveExtension(names.front(), defaultExtension);
      // When the extended name exists and the user declines, the dialog reopens with that full
      // name selected instead of returning.
      if (named != names.front() && !MayReplace(dialog.parentWidget(), named)) {
        dialog.selectFile(QString::fromStdString(named));  // asked again, with the full name
        continue;
      }
      names = {named};
    }
    files = std::move(names);
    fileName = files.front();
    return true;
  }
}

bool ScriptedFileDialog::Execute() {
  opened.push_back({filter, defaultExtension, fileName, initialDir});
  // An exhausted script or an empty answer counts as a cancel and leaves files and fileName
  // untouched.
  if (answers.empty()) return false;
  std::vector<std::string> answer = std::move(answers.front());
  answers.pop_front();
  if (answer.empty()) return false;
  files = std::move(answer);
  fileName = files.front();
  return true;
}

}  // namespace karovel::ui
