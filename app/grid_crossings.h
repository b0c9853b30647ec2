#pragma once
// File > Map > Find Grid Crossings...: from two points placed on printed crossings of the shown map and
// typed, every crossing of the sheet's grid found by a job, shown on the view and after the five points
// in the Reference Points window with its residual (the worst in red); a crossing can be removed or its
// ring dragged elsewhere, and the crossings saved to or read from a points file, which the georeferenced
// import places the picture by. And Shift + double click on the view, which places the current point on the
// printed crossing (or neatline corner) under the cursor to a fraction of a pixel. The five points stay the
// map's; the crossings are held here, for one map at a time.
#include <QAction>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <string>

#include "app/grid_crossings_work.h"
#include "app/map_document.h"
#include "app/point_panel.h"
#include "app/view_panel.h"
#include "sheetgrid/neatline.h"
#include "ui/crossing_overlay.h"
#include "ui/file_dialog.h"
#include "ui/job_runner.h"

namespace karovel::app {

// What the command works with: the window's document, panels and dialogs, and how the window runs a job
// (its one JobRunner, StartJob) and ends one (EndJob: true when its result may be used).
struct GridCrossingsParts {
  MapDocument& document;
  MessageSink& messages;
  PointPanel& points;
  ViewPanel& view;
  ui::FileDialog& openDialog;
  ui::FileDialog& saveDialog;
  QWidget* window;
  const ui::JobRunner& jobs;
  std::function<void(ui::JobRunner::Work, ui::JobRunner::Done)> startJob;
  std::function<bool(const ui::JobEnd&, const std::string&)> endJob;
};

class GridCrossingsTool : public QObject {
  Q_OBJECT
 public:
  GridCrossingsTool(GridCrossingsParts parts, QObject* parent);

  QAction* FindAction() const { return find_; }
  // The command: asks for the system and interval, then finds the crossings as a job.
  void Find();
  // The crossings held, and the map slot they belong to (-1: none).
  const CrossingSet& Crossings() const { return set_; }
  int Map() const { return map_; }
  // Where Shift + double click put point `point` of map slot `map`, while the point stays in that pixel.
  std::optional<catalogue::PixelPoint> ExactPoint(int map, int point) const;
  // Removes crossing k and fits the rest again.
  void Remove(int k);
  // The crossings to a points file, or a points file's crossings for the map shown (dialogs ask which).
  void Save();
  void Open();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(const std::function<void()>& handler);
  bool MapShown() const;
  std::string MapName() const;
  std::optional<std::pair<std::string, double>> AskSystem();  // the system's WKT and the interval
  void Found(int map, CrossingSet set);
  // After a search: asks whether the neatline found becomes the map's border, or says none was found.
  void OfferFace(const std::optional<sheetgrid::Neatline>& neatline, const std::string& name);
  void Forget();
  void ShowCrossings();  // on the view and in the table, when their map is shown
  void ShowRows();
  void AddBar();
  // The printed crossing or neatline corner near a position of the map shown.
  std::optional<catalogue::PixelPoint> CrossingAt(catalogue::PixelPoint at) const;
  bool PlaceOnCrossing(QPoint viewPos);  // Shift + double click
  // The view's mouse: a crossing's ring dragged, Shift + double click.
  bool ViewEvent(QEvent* event);
  int RingAt(QPoint viewPos) const;  // the crossing whose ring is under the mouse, or -1
  void Move(int k, catalogue::PixelPoint to);
  void MapRemoved(int slot);

  GridCrossingsParts p_;
  ui::ImageView* image_;  // the view's picture, whose events this filters
  QAction* find_;
  ui::CrossingOverlay* overlay_;
  int map_ = -1;
  std::string picture_;  // the picture the crossings were found on
  CrossingSet set_;
  std::string faceNote_;  // after the crossings' fit in the table's line
  std::array<ExactPoints, catalogue::MaxMaps> exact_{};
  QWidget* bar_ = nullptr;  // in the Reference Points window
  QLabel* summary_ = nullptr;
  QPushButton* remove_ = nullptr;
  int dragged_ = -1;  // the crossing whose ring is dragged
};

}  // namespace karovel::app
