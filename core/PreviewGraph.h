// The one preview shown in a window is the graph held in GRAPH: whoever
// opens a preview frees the one left there first.
#pragma once

class GraphGroup;

// Stops, releases and frees the graph in GRAPH and clears it; nothing when
// there is none.
void FreePreviewGraph();
// Frees the graph in GRAPH, then puts a new one there with GrabVideo set
// (a preview can give its frame) and returns it.
GraphGroup* NewPreviewGraph();
// True when the graph in GRAPH has a picture reaching its grabber, so that a
// snapshot can be taken: false without a graph and for a clip with sound only.
bool PreviewGivesPictures();
