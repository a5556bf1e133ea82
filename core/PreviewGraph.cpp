/*
 * Keeps one preview graph at a time in the global GRAPH, which owns it until FreePreviewGraph
 * takes it back.
 */
#include "core/PreviewGraph.h"

#include <memory>

#include "core/KR_GraphGroupClass.h"
#include "platform/dshow/base/MediaType.h"

void FreePreviewGraph() {
  if (GRAPH == nullptr) return;
  std::unique_ptr<GraphGroup> graph(GRAPH);
  // Cleared before Stop, so code that looks at GRAPH meanwhile finds no preview.
  GRAPH = nullptr;
  graph->Stop();
  graph->ReleaseGraph();
}

bool PreviewGivesPictures() {
  if (GRAPH == nullptr || !GRAPH->Grabber) return false;
  AM_MEDIA_TYPE type{};
  if (FAILED(GRAPH->Grabber->GetConnectedMediaType(&type))) return false;
  // The type was fetched just to see whether the call succeeds; its format block belongs to the
  // caller.
  FreeMediaType(type);
  return true;
}

GraphGroup* NewPreviewGraph() {
  FreePreviewGraph();
  auto graph = std::make_unique<GraphGroup>();
  graph->GrabVideo = true;
  GRAPH = graph.release();
  return GRAPH;
}
