/*
 * Prepares and runs Create RMP. PlanRmpBuild checks on the caller's thread, asks the split
 * questions and copies what the build needs into an RmpJob. BuildOnWorker then builds from the job
 * alone, recording messages in it and filling job.plan, which WrittenLine turns into the summary
 * line.
 */
#include "app/rmp_workflow.h"

#include "app/workflow.h"
#include "base/file_io.h"
#include "base/same_file.h"
#include "image/row_reader.h"
#include "rmp/build_rmp.h"

namespace karovel::app {

std::shared_ptr<RmpJob> PlanRmpBuild(const catalogue::MapCatalogue& catalogue, const std::string& path,
                                     const RmpChoices& choices,
                                     const std::function<bool(const std::string& question)>& askSplit,
                                     MessageSink& messages) {
  // The checks run in order (calibration, then the output path, then the split questions), and the
  // first refusal ends the planning.
  if (catalogue::FirstUncalibratedRow(catalogue) != 0) {
    messages.Show(catalogue::AllMapsCalibratedMessage, "Error");
    return nullptr;
  }
  if (const auto problem = OutputProblem({catalogue::PicturesOf(catalogue), {path}})) {
    messages.Show(*problem, "Error");
    return nullptr;
  }
  rmp::BuildOptions asked;
  ApplyChoices(choices, asked);
  // The questions come from the same choices the build will use; the first no returns nothing, and
  // no job is made.
  for (const std::string& question : rmp::SplitQuestions(catalogue, asked))
    if (!askSplit(question)) return nullptr;
  auto job = std::make_shared<RmpJob>();
  // The worker reads this copy and the job's other fields rather than the caller's catalogue.
  job->catalogue = WorkerCopy(catalogue);
  job->path = path;
  job->choices = choices;
  return job;
}

void BuildOnWorker(RmpJob& job, Progress& progress) {
  job.host.messages = &job.messages;
  job.host.progress = CancellableLoadStages(progress);
  // Each map is decoded into job.host with the rows hook installed for that load only; the bitmap
  // stays owned by the host, and nullptr reports a failed load.
  const rmp::LoadMapFn load = [&job](int i, const image::RowsDecodedFn& rowsDecoded) {
    const image::RowsDecodedScope hook(job.host, rowsDecoded);
    const bool ok = image::LoadWorkingImage(job.host, job.catalogue.ImagePath(i));
    return ok ? job.host.workingBitmap.get() : nullptr;
  };
  rmp::BuildOptions options;
  ApplyChoices(job.choices, options);
  // Always true: the user has already agreed to every split in PlanRmpBuild.
  options.splitMap = [](const std::string&) { return true; };  // asked before the job
  options.openRows = [&job](int i) { return image::OpenRowReader(job.catalogue.ImagePath(i)); };
  options.plan = &job.plan;
  job.written = rmp::BuildRmp(job.catalogue, job.path, job.messages, progress, load, options);
  // Frees the last picture decoded.
  job.host.workingBitmap.reset();
}

std::string WrittenLine(const std::string& path, const rmp::LayerPlan& plan) {
  std::string names;
  // Names are joined with ", ": layers topo1 and topo2 give "... in layers topo1, topo2", and a
  // single layer gives "in layer topo1".
  for (const rmp::PlannedLayer& layer : plan.layers) names += (names.empty() ? "" : ", ") + layer.name;
  const std::string line = rmp::SummaryText(FileNamePart(path), rmp::SummaryOf(plan, path));
  return line + (plan.layers.size() == 1 ? " in layer " : " in layers ") + names;
}

}  // namespace karovel::app
