#pragma once
// The line saying what the last job did ("Wrote ...", "... cancelled"). It sits in the menu bar's free
// space right of its last item, where it covers neither the cursor's read-out nor any other widget, and
// stays until it is hidden (the next job hides it).
#include <QLabel>
#include <QString>

class QMenuBar;

namespace karovel::ui {

class JobLine : public QLabel {
 public:
  explicit JobLine(QMenuBar* bar);
  // Shows text whole where it fits, else shortened in the middle; the whole text is the tool tip.
  void ShowLine(const QString& text);
  // The text last shown, whole.
  const QString& Line() const { return line_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();
  QMenuBar* bar_;
  QString line_;
};

}  // namespace karovel::ui
