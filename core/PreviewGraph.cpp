#include "core/PreviewGraph.h"

#include <memory>

#include "core/KR_GraphGroupClass.h"

void FreePreviewGraph() {
  if (GRAPH == nullptr) return;
  std::unique_ptr<GraphGroup> graph(GRAPH);
  GRAPH = nullptr;
  graph->Stop();
  graph->ReleaseGraph();
}

GraphGroup* NewPreviewGraph() {
  FreePreviewGraph();
  auto graph = std::make_unique<GraphGroup>();
  graph->GrabVideo = true;
  GRAPH = graph.release();
  return GRAPH;
}
