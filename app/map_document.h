#pragma once
// The maps the window works on, with their one owner: the catalogue, the working bitmap (the picture of
// the map shown), each map's undo steps of its points, the maps as last saved or read, and which map is
// shown. The document decodes pictures through jobs it starts and ends itself and says what changed
// through its signals; it touches no widget. The window shows what the signals say.
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "catalogue/point_history.h"
#include "image/image_loader.h"
#include "ui/job_runner.h"
#include "ui/view_zoom.h"

namespace karovel::app {

// What the document needs of the window's jobs: starting one (after the one running), and the common end
// of one (progress hidden, a cancel said on the job line, a failure shown; true when it completed).
// What changed in a map, as the document's Changed says it.
enum class MapChange { Points, Calibration, Name, Border, Added, Removed };

struct DocumentJobs {
  std::function<void(ui::JobRunner::Work, ui::JobRunner::Done)> start;
  std::function<bool(const ui::JobEnd& end, const std::string& cancelledLine)> end;
};

class MapDocument : public QObject {
  Q_OBJECT
 public:
  MapDocument(MessageSink& messages, DocumentJobs jobs);

  catalogue::MapCatalogue catalogue;
  image::ImageHost imageHost;  // workingBitmap: the picture of the map shown, or just decoded

  // Each map's undo steps of its points.
  const catalogue::PointHistory& History() const { return pointHistory_; }
  // hook is told on the worker of each picture decoded, before its file is read (tests count and hold
  // decodes); nullptr: none.
  void OnDecoding(std::function<void(const std::string& path)> hook) { decoding_ = std::move(hook); }

  // An empty catalogue: its headers, every slot cleared, the first row selected, numbers written with
  // decimalSeparator.
  void Start(char decimalSeparator);

  // The view pictures are decoded for: one larger than it gets reduced copies for it.
  void SetViewSize(int width, int height) { viewWidth_ = width, viewHeight_ = height; }
  int ViewWidth() const { return viewWidth_; }
  int ViewHeight() const { return viewHeight_; }
  // Shows a row's map: at once when its picture is decoded already, else once a load job has decoded
  // it, meanwhile showing none. A later selection wins over an earlier one still loading.
  void Select(int row);
  // No map is shown or selected now, and the picture goes.
  void Release();
  // No map is shown or selected now; the picture stays decoded (the view's cursor read-out still reads it).
  void Deselect();
  // Decodes a picture on the worker; on success it becomes the working bitmap, ready for Select to
  // show. A failure is told (a cancel on the job line); then follows either way.
  void Decode(const std::string& path, std::function<void(const image::DecodeResult&)> then);
  // A picture a job decoded for the map whose picture is path.
  void TakeDecoded(std::unique_ptr<image::WorkingBitmap> picture, const image::ImageFamily* family,
                   const std::string& path, ui::ReducedCopies copies);
  // The working bitmap's reduced copies, for the view that shows it.
  ui::ReducedCopies TakeCopies() { return std::move(copies_); }
  // The working bitmap, just decoded from file, added as a new map named after the file; a refusal (the
  // catalogue full) is told to sink.
  void AddDecodedPicture(const std::string& file, MessageSink& sink);
  // A row's map goes with its undo steps; the maps below move up. The selection stays on the slot (the
  // map that moved up) unless no map is left there. Says Removed.
  void Remove(int row);
  // Every map goes with its undo steps and the picture; the first row is selected. Says Removed(-1).
  void RemoveAll();
  // The maps as they are now are what the files hold (saved, or read with nothing unsaved before).
  void MarkSaved();
  bool HasUnsaved() const;
  // A warp's result taken for map from the job's copy of the catalogue: the map's picture, size,
  // calibration, points and name, and the maps the warp added after its first mapsBefore; one undo step.
  void TakeWarped(int map, const catalogue::MapCatalogue& from, int mapsBefore);
  // The maps a job's copy of the catalogue added after its first `before` join this one, with the
  // sizes the job found.
  void JoinMaps(const catalogue::MapCatalogue& from, int before, MessageSink& messages);
  // A point of the map shown, to edit; nullptr when no map is shown (the free slot belongs to the next map
  // added) or there is no such point. An edit is an undo step once committed.
  catalogue::ReferencePoint* ShownPoint(int point);
  // The shown map's points as they are now: one undo step (Commit), or what was shown (Sync).
  void CommitPoints() { CommitPoints(catalogue.selectedMap); }
  void CommitPoints(int map);  // the same for a map the point panel still shows
  void SyncPoints();
  // Takes back (redo: again) the shown map's last step. A warp's step returns the map to the picture it
  // had, which is then loaded and shown again (Reloaded).
  enum class Stepped { None, Points, Reloaded };
  Stepped StepPoints(bool redo);
  // A map's coordinate system as the user chose it ("": latitude and longitude).
  void SetSystem(int map, const std::string& system) {
    catalogue.entries[size_t(map)].system = system;
    emit Changed(map, MapChange::Calibration);
  }
  // The shown map calibrated from its points (a refusal told to messages), or not calibrated any more.
  void Calibrate(MessageSink& messages);
  void Uncalibrate();
  // The shown map's border becomes border (empty: the whole picture), as one undo step; false when no
  // map is shown or the border is already that.
  bool SetBorder(std::vector<catalogue::PixelPoint> border);

  // What the panels read of each other, kept here by the panel it belongs to: the coordinate format the
  // point panel's buttons chose (the cursor read-out writes in it too), the list's current row (its map
  // may not be shown: its load running, cancelled or failed), and whether the view shows the selected
  // map's picture (not the overview, not an empty view).
  int CoordinateFormat() const { return coordinateFormat_; }
  void SetCoordinateFormat(int format) { coordinateFormat_ = format; }
  int ListRow() const { return listRow_; }
  void SetListRow(int row) { listRow_ = row; }
  bool MapOnView() const { return mapOnView_; }
  void SetMapOnView(bool shown) { mapOnView_ = shown; }

 signals:
  void Released();      // before the picture goes
  void Shown(int row);  // the row's map is selected and its picture is the working bitmap
  // Map slot's points, calibration (or coordinate system), name or border changed, or it was added, or
  // removed (the later ones moved up; -1: every map).
  void Changed(int map, MapChange what);

 private:
  void Show(int row);
  void SayAdded(int before);  // Changed(Added) for each map after the first `before`
  // A map's slot as a later AddMapOfSize takes it back.
  struct KeptMap {
    std::string picture, name, mapFile;
    catalogue::MapRecord record;
  };
  KeptMap Kept(int map) const;
  // A warp that split a map at longitude 180: the map's name before and after it, and the east half it
  // added, which a step back takes away and a step forward brings back as the user left it.
  struct Split {
    std::string nameBefore, westName;
    KeptMap east;
  };
  void StepSplit(int map, const std::string& fromPicture, const std::string& toPicture);

  MessageSink& messages_;
  DocumentJobs jobs_;
  catalogue::PointHistory pointHistory_;
  std::string savedMaps_;  // mapfiles::SavedForm of the maps as last saved or read
  std::function<void(const std::string& path)> decoding_;
  int viewWidth_ = 0, viewHeight_ = 0;
  int coordinateFormat_ = -1;  // none chosen yet
  int listRow_ = 1;
  bool mapOnView_ = false;
  int selects_ = 0;  // counts Select calls: only the latest one shows its map
  // The picture the last decode gave, until a selection takes it: selecting the map an import has just
  // added shows that picture instead of decoding its file a second time.
  std::string decodedPath_;
  const image::WorkingBitmap* decodedPicture_ = nullptr;
  ui::ReducedCopies copies_;
  std::map<std::string, Split> splits_;  // by the west half's picture
};

// The job line after a load the user cancelled.
std::string LoadCancelledLine(const std::string& path);

}  // namespace karovel::app
