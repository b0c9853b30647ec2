/*
 * Holds the catalogue, the working bitmap and the undo history in one MapDocument, changed only
 * through methods that then emit Changed, Shown or Released. Pictures are decoded by jobs handed
 * to jobs_.start. The last decoded picture is parked so that selecting its map shows it without a
 * second decode, and a select counter lets only the latest Select show its map. Undo of a warp
 * restores the scan and, through splits_, removes or restores the east half that a warp across
 * longitude 180 added. A row is a map index plus one: row 1 is map 0.
 */
#include "app/map_document.h"

#include <utility>

#include "base/file_io.h"
#include "catalogue/calibration.h"
#include "mapfiles/unsaved_maps.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

namespace {

using catalogue::ColFname;
using catalogue::ColMname;

// A picture decoded on the worker, with the view's reduced copies when it may be shown zoomed out.
struct DecodeJob {
  std::string path;
  std::function<void(const std::string& path)> decoding;
  int viewWidth = 0, viewHeight = 0;
  // Allocated up front so the worker fills it; on success the document takes ownership.
  std::unique_ptr<image::WorkingBitmap> picture = std::make_unique<image::WorkingBitmap>();
  image::DecodeResult result;
  ui::ReducedCopies copies;
};

// Runs on the worker and touches only the job; the document is updated later, in the job's end on
// the main side.
void DecodeOnWorker(DecodeJob& job, Progress& progress) {
  if (job.decoding) job.decoding(job.path);
  job.result = image::DecodeImage(job.path, *job.picture, CancellableLoadStages(progress));
  // A decode stopped by the cancel ends the job as a cancel.
  if (job.result.failure == image::DecodeFailure::Cancelled) progress.CheckCancel();
  // Reduced copies are made only for a picture that decoded, sized for the view as it was when
  // Decode started.
  if (job.result.Ok()) job.copies = ui::CopiesForView(*job.picture, job.viewWidth, job.viewHeight);
}

}  // namespace

std::string LoadCancelledLine(const std::string& path) { return "Loading cancelled: " + FileNamePart(path); }

MapDocument::MapDocument(MessageSink& messages, DocumentJobs jobs)
    : messages_(messages), jobs_(std::move(jobs)) {}

void MapDocument::Start(char decimalSeparator) {
  catalogue.selectedMap = 0;
  catalogue.WriteHeaders();
  catalogue.mapCount = 0;
  catalogue.decimalSeparator = decimalSeparator;
  // Every slot is cleared, not only those below mapCount.
  for (int slot = 0; slot < catalogue::MaxMaps; ++slot) catalogue.ClearSlot(slot);
}

void MapDocument::Select(int row) {
  CommitPoints();  // a change still open belongs to the map shown so far
  const std::string path = catalogue.grid2.Cell(row, ColFname);
  // Counted before decoding; the callback shows the row only if no later Select has raised the
  // count.
  const int select = ++selects_;
  // The parked picture is reused only while it is still the working bitmap and was decoded from
  // this row's file. For example, an import that decoded A lets A's row show at once.
  if (decodedPicture_ && imageHost.workingBitmap.get() == decodedPicture_ && decodedPath_ == path) {
    Show(row);
    return;
  }
  // Until its picture is there, no map is shown or edited: the list, the view and the panel agree.
  Release();
  Decode(path, [this, row, select, path](const image::DecodeResult& result) {
    // A later selection, or a change of the list meanwhile, has the last word.
    if (result.Ok() && select == selects_ && catalogue.HasMap(row) &&
        catalogue.grid2.Cell(row, ColFname) == path)
      Show(row);
  });
}

void MapDocument::Show(int row) {
  // Once shown, the picture is no longer parked, so a later Select of the same row decodes its
  // file again.
  decodedPicture_ = nullptr;
  // selectedMap is 0-based: row 3 is map 2.
  catalogue.selectedMap = row - 1;
  emit Shown(row);
}

void MapDocument::Release() {
  // Emitted before the bitmap is reset, so listeners can stop using it first.
  emit Released();
  imageHost.workingBitmap.reset();
  imageHost.family = nullptr;
  decodedPicture_ = nullptr;
  copies_ = ui::ReducedCopies();
  // -1 means no map is selected.
  catalogue.selectedMap = -1;
}

void MapDocument::Deselect() {
  // Unlike Release, the bitmap and its reduced copies stay.
  emit Released();
  catalogue.selectedMap = -1;
}

void MapDocument::Decode(const std::string& path, std::function<void(const image::DecodeResult&)> then) {
  auto job = std::make_shared<DecodeJob>();
  job->path = path;
  // The hook and the view size are copied into the job, so a later SetViewSize does not change a
  // decode already queued.
  job->decoding = decoding_;
  job->viewWidth = viewWidth_;
  job->viewHeight = viewHeight_;
  jobs_.start([job](Progress& p) { DecodeOnWorker(*job, p); },
              [this, job, then = std::move(then)](const ui::JobEnd& end) {
                if (!jobs_.end(end, LoadCancelledLine(job->path))) {
                  // Marked as a cancel even if the decode itself finished, so then sees the
                  // cancel; a failure keeps the result the worker set.
                  if (end.cancelled) job->result.failure = image::DecodeFailure::Cancelled;
                } else if (!job->result.Ok()) {
                  // The job ran to its end, but the file could not be decoded.
                  messages_.Show("Cannot load image\r\n" + FileNamePart(job->path), "Error");
                } else {
                  TakeDecoded(std::move(job->picture), job->result.family, job->path, std::move(job->copies));
                }
                // Every outcome is recorded in lastLoad, and then is called in all three cases.
                imageHost.lastLoad = job->result;
                then(job->result);
              });
}

void MapDocument::TakeDecoded(std::unique_ptr<image::WorkingBitmap> picture, const image::ImageFamily* family,
                              const std::string& path, ui::ReducedCopies copies) {
  // Release first emits Released and drops the old picture and copies.
  Release();
  imageHost.workingBitmap = std::move(picture);
  imageHost.family = family;
  copies_ = std::move(copies);
  decodedPath_ = path;
  decodedPicture_ = imageHost.workingBitmap.get();
}

void MapDocument::AddDecodedPicture(const std::string& file, MessageSink& sink) {
  const int before = catalogue.mapCount;
  // The size comes from the working bitmap, so this must follow a successful decode of file.
  catalogue::AddMapOfSize(catalogue, sink, file, ui::NameFromImageFile(file), "", {},
                          imageHost.workingBitmap->width, imageHost.workingBitmap->height);
  SayAdded(before);
}

void MapDocument::Remove(int row) {
  if (!catalogue.HasMap(row)) return;
  catalogue::RemoveMap(catalogue, row);
  // The history counts from 0, so row 5 is map 4.
  pointHistory_.RemoveMap(row - 1);
  // The maps below moved up. The selection stays on the slot unless it is now empty, as when row 5
  // of 5 is removed.
  if (!catalogue.HasMap(row)) catalogue.selectedMap = -1;
  emit Changed(row - 1, MapChange::Removed);
}

void MapDocument::RemoveAll() {
  Release();
  catalogue::ClearCatalogue(catalogue);
  pointHistory_.Clear();
  // Release left -1; the empty catalogue selects the first row.
  catalogue.selectedMap = 0;
  splits_.clear();
  emit Changed(-1, MapChange::Removed);
}

// HasUnsaved compares this saved form with the catalogue's current one.
void MapDocument::MarkSaved() { savedMaps_ = mapfiles::SavedForm(catalogue); }

bool MapDocument::HasUnsaved() const { return mapfiles::HasUnsavedMaps(catalogue, savedMaps_); }

void MapDocument::TakeWarped(int map, const catalogue::MapCatalogue& from, int mapsBefore) {
  // The map's points, entry, picture and name from before the warp, which undo restores.
  const catalogue::MapPoints before = catalogue.points[size_t(map)];
  const catalogue::MapState scan{catalogue.entries[size_t(map)], catalogue.ImagePath(map)};
  const std::string nameBefore = catalogue.Name(map);
  catalogue.entries[size_t(map)] = from.entries[size_t(map)];
  catalogue.points[size_t(map)] = from.points[size_t(map)];
  catalogue.SetPicture(map, from.ImagePath(map), from.entries[size_t(map)].imageWidth,
                       from.entries[size_t(map)].imageHeight);
  catalogue.SetMarkedCalibrated(map, true);
  // A map across longitude 180 became its west part, named so; its east part is a new map.
  catalogue.grid1.SetCell(map + 1, catalogue::ColName, from.grid1.Cell(map + 1, catalogue::ColName));
  // More maps after the join than this count means the warp split the map and added its east half.
  const int mapsJoined = catalogue.mapCount;
  JoinMaps(from, mapsBefore, messages_);
  splits_.erase(catalogue.ImagePath(map));
  if (catalogue.mapCount > mapsJoined)
    splits_[catalogue.ImagePath(map)] = {nameBefore, catalogue.Name(map), Kept(catalogue.mapCount - 1)};
  // Undo takes the warp back to the scan and its points.
  pointHistory_.CommitWarp(map, before, scan, catalogue.points[size_t(map)], catalogue.ImagePath(map));
  emit Changed(map, MapChange::Calibration);
  // Name is signalled only when the warp renamed the map.
  if (catalogue.Name(map) != nameBefore) emit Changed(map, MapChange::Name);
}

MapDocument::KeptMap MapDocument::Kept(int map) const {
  return {catalogue.ImagePath(map),
          catalogue.Name(map),
          catalogue.MapFileName(map),
          {catalogue.entries[size_t(map)], catalogue.points[size_t(map)]}};
}

void MapDocument::StepSplit(int map, const std::string& fromPicture, const std::string& toPicture) {
  // Undo from a split map's west picture: the old name comes back, and the east half is removed
  // after being kept as the user left it, so a redo restores those edits.
  if (const auto undone = splits_.find(fromPicture); undone != splits_.end()) {
    Split& split = undone->second;
    catalogue.grid1.SetCell(map + 1, catalogue::ColName, split.nameBefore);
    emit Changed(map, MapChange::Name);
    // Searched from the end down to just after map, since the east half was added after it.
    for (int i = catalogue.mapCount - 1; i > map; --i)
      if (catalogue.ImagePath(i) == split.east.picture) {
        split.east = Kept(i);
        // Remove takes a row, so index i is row i + 1.
        Remove(i + 1);
        break;
      }
  } else if (const auto redone = splits_.find(toPicture); redone != splits_.end()) {
    const Split& split = redone->second;
    catalogue.grid1.SetCell(map + 1, catalogue::ColName, split.westName);
    emit Changed(map, MapChange::Name);
    for (int i = 0; i < catalogue.mapCount; ++i)
      if (catalogue.ImagePath(i) == split.east.picture) return;  // still there
    const KeptMap& east = split.east;
    const int before = catalogue.mapCount;
    catalogue::AddMapOfSize(catalogue, messages_, east.picture, east.name, east.mapFile, east.record,
                            east.record.entry.imageWidth, east.record.entry.imageHeight);
    SayAdded(before);
  }
}

void MapDocument::JoinMaps(const catalogue::MapCatalogue& from, int before, MessageSink& messages) {
  const int count = catalogue.mapCount;
  // Only maps from index `before` are appended. With before 3 and from.mapCount 5, maps 3 and 4
  // join.
  for (int i = before; i < from.mapCount; ++i)
    catalogue::AddMapOfSize(catalogue, messages, from.ImagePath(i), from.Name(i),
                            from.grid2.Cell(i + 1, ColMname),
                            {from.entries[size_t(i)], from.points[size_t(i)]},
                            from.entries[size_t(i)].imageWidth, from.entries[size_t(i)].imageHeight);
  // Added is signalled only for maps the catalogue actually took.
  SayAdded(count);
}

void MapDocument::SayAdded(int before) {
  for (int map = before; map < catalogue.mapCount; ++map) emit Changed(map, MapChange::Added);
}

catalogue::ReferencePoint* MapDocument::ShownPoint(int point) {
  const int map = catalogue.selectedMap;
  // Only 0 to MaxReferencePoints - 1, and only while a map is shown.
  if (point < 0 || point >= catalogue::MaxReferencePoints || !catalogue.HasMap(map + 1)) return nullptr;
  return &catalogue.points[size_t(map)][size_t(point)];
}

void MapDocument::CommitPoints(int map) {
  if (!catalogue.HasMap(map + 1)) return;
  pointHistory_.Commit(map, catalogue.points[size_t(map)]);
  emit Changed(map, MapChange::Points);
}

MapDocument::Stepped MapDocument::StepPoints(bool redo) {
  const int map = catalogue.selectedMap;
  if (!catalogue.HasMap(map + 1)) return Stepped::None;
  catalogue::MapPoints& points = catalogue.points[size_t(map)];
  // Passed to the history, which overwrites it with the state the step returns to.
  catalogue::MapState current{catalogue.entries[size_t(map)], catalogue.ImagePath(map)};
  const std::string picture = current.picture;
  if (!(redo ? pointHistory_.Redo(map, points, &current) : pointHistory_.Undo(map, points, &current)))
    return Stepped::None;
  // Same picture: a step of points or of the border, not of a warp.
  if (current.picture == picture) {
    // A border's step gives back the border alone: a calibration made since stays.
    std::vector<catalogue::PixelPoint>& border = catalogue.entries[size_t(map)].border;
    if (border != current.entry.border) {
      border = current.entry.border;
      emit Changed(map, MapChange::Border);
    }
    emit Changed(map, MapChange::Points);
    return Stepped::Points;
  }
  // Another picture means a warp's step: the entry, picture and calibrated mark come back, and the
  // split is undone or redone.
  catalogue.entries[size_t(map)] = current.entry;
  catalogue.SetPicture(map, current.picture, current.entry.imageWidth, current.entry.imageHeight);
  catalogue.SetMarkedCalibrated(map, current.entry.calibrated);
  StepSplit(map, picture, current.picture);
  emit Changed(map, MapChange::Points);
  emit Changed(map, MapChange::Calibration);
  // The picture changed, so the map is decoded and shown again.
  Select(map + 1);
  return Stepped::Reloaded;
}

void MapDocument::Calibrate(MessageSink& messages) {
  const int map = catalogue.selectedMap;
  if (!catalogue.HasMap(map + 1)) return;
  catalogue::Calibrate(catalogue, map, messages);
  emit Changed(map, MapChange::Calibration);
}

void MapDocument::Uncalibrate() {
  const int map = catalogue.selectedMap;
  if (!catalogue.HasMap(map + 1)) return;
  // Uncalibrate takes a row, unlike Calibrate's map index.
  catalogue::Uncalibrate(catalogue, map + 1);
  emit Changed(map, MapChange::Calibration);
}

bool MapDocument::SetBorder(std::vector<catalogue::PixelPoint> border) {
  const int map = catalogue.selectedMap;
  // An unchanged border records no undo step.
  if (!catalogue.HasMap(map + 1) || catalogue.entries[size_t(map)].border == border) return false;
  CommitPoints();  // a change of the points still open is a step of its own
  // The history records the map as it was before the border changes.
  pointHistory_.CommitMap(map, catalogue.points[size_t(map)],
                          {catalogue.entries[size_t(map)], catalogue.ImagePath(map)});
  catalogue.entries[size_t(map)].border = std::move(border);
  emit Changed(map, MapChange::Border);
  return true;
}

void MapDocument::SyncPoints() {
  const int map = catalogue.selectedMap;
  if (catalogue.HasMap(map + 1))
    pointHistory_.Sync(map, catalogue.points[size_t(map)], catalogue.grid2.Cell(map + 1, ColFname));
}

}  // namespace karovel::app
