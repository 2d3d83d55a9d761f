// The renderer's entry to the movie texture node, which lives in the materials side above the
// renderer: every node handed over is recorded (borrowed, never dereferenced here) and passed on to
// the materials side's handler once that has installed itself (QEVideoShaderNode::Touch).
#pragma once

#include <vector>

struct SMP_node;

// Registers a shader node that shows a movie: records it, then calls the installed handler.
void TouchQEVideoShaderNode(SMP_node* node);
// The nodes registered so far, in order.
std::vector<const SMP_node*> QR_registeredVideoNodes();
// Installs the handler that opens a node's movie (null: none); any thread, before rendering.
void QR_SetVideoNodeToucher(void (*toucher)(SMP_node* node));
