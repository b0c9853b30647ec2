#pragma once
// The one way window tests and the window benchmarks reach into the window: a TForm1 whose parts they
// read, drive or stand in for (widgets, the document, the panels, handlers, the questions) are public here.
#include "app/tform1.h"

namespace karovel::testing {

class WindowDriver : public app::TForm1 {
 public:
  using TForm1::TForm1;

  using TForm1::About1;
  using TForm1::Action1;
  using TForm1::bandQuestion;
  using TForm1::Bevel3;
  using TForm1::BorderEditor1;
  using TForm1::ClearBorder1;
  using TForm1::CancelJob1;
  using TForm1::clientArea;
  using TForm1::CreateROM1Click;
  using TForm1::document;
  using TForm1::DrawBorder1;
  using TForm1::DropFiles;
  using TForm1::EndJob;
  using TForm1::Exit1;
  using TForm1::ExportAllMaps1Click;
  using TForm1::ExportSelectedMap1Click;
  using TForm1::File1;
  using TForm1::FormCanResize;
  using TForm1::GridCoordinates1;
  using TForm1::Help1;
  using TForm1::HPos;
  using TForm1::I1;
  using TForm1::I1Click;
  using TForm1::Image1;
  using TForm1::Image1DblClick;
  using TForm1::Image1MouseDown;
  using TForm1::Image1MouseMove;
  using TForm1::Image2;
  using TForm1::ImageLoadProgress;
  using TForm1::ImportGeoreferenced1;
  using TForm1::ImportImageFiles;
  using TForm1::ImportImages1;
  using TForm1::ImportImages1Click;
  using TForm1::ImportMaps1;
  using TForm1::JobLine1;
  using TForm1::jobs;
  using TForm1::lastMapDir;
  using TForm1::lastRmpDir;
  using TForm1::lastSystemChoice;
  using TForm1::MainMenu1;
  using TForm1::mapList;
  using TForm1::markers;
  using TForm1::messages;
  using TForm1::Overview1;
  using TForm1::Overview1Click;
  using TForm1::overviewDegPerPixel;
  using TForm1::overviewMaxLat;
  using TForm1::overviewMinLon;
  using TForm1::overviewMode;
  using TForm1::overviewOffsetX;
  using TForm1::overviewOffsetY;
  using TForm1::Panel1;
  using TForm1::Panel3;
  using TForm1::points;
  using TForm1::pressX;
  using TForm1::progress;
  using TForm1::RedrawView;
  using TForm1::rmpChoices;
  using TForm1::SetScrollRanges;
  using TForm1::RedoPoints1;
  using TForm1::ReferencePoints1;
  using TForm1::RemoveAll1;
  using TForm1::RemoveAll1Click;
  using TForm1::RemoveSelected1;
  using TForm1::RemoveSelected1Click;
  using TForm1::RemoveSelected3;
  using TForm1::rmpFileName;
  using TForm1::RmpOptions1;
  using TForm1::SaveAllMaps1;
  using TForm1::SCProgress1;
  using TForm1::SCScrollbar1;
  using TForm1::SCScrollbar2;
  using TForm1::SCStatusBar1;
  using TForm1::SCStatusBar2;
  using TForm1::StartJob;
  using TForm1::StringGrid2;
  using TForm1::systemQuestion;
  using TForm1::transformQuestion;
  using TForm1::UndoPoints1;
  using TForm1::unsavedQuestion;
  using TForm1::UpdateProgress;
  using TForm1::VPos;
  using TForm1::WarpNorthUp1;
};

}  // namespace karovel::testing
