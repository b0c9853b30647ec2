#pragma once
// Grid crossings drawn over the image view: a ring around each, the ones that fit worst in red. It
// lies over the view as a child that lets the mouse through and follows the view's scroll and zoom.
#include <QWidget>
#include <functional>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "ui/image_view.h"

namespace karovel::ui {

struct CrossingMark {
  catalogue::PixelPoint at;  // continuous picture position
  bool worst = false;
};

class CrossingOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit CrossingOverlay(ImageView* view);
  // The crossings of the map shown (none: nothing drawn).
  void ShowMarks(std::vector<CrossingMark> marks);
  const std::vector<CrossingMark>& Marks() const { return marks_; }
  // Whether the view shows the marks' picture now (unset: whenever it shows a picture).
  std::function<bool()> showsTheirPicture;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageView* view_;
  std::vector<CrossingMark> marks_;
};

}  // namespace karovel::ui
