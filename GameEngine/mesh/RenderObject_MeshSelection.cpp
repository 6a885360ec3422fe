// The selection spot of a selectable agent's mesh.
//
// Placeholder body until the selection spot joins: nothing is drawn.

#include "mesh/RenderObject_Mesh.h"

bool RenderObject_Mesh::RenderSelectionBox() { return false; }
