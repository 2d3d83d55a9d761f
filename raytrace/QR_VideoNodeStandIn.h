// The materials side's registration of movie texture nodes until it lands: every node handed over
// is recorded (borrowed, never dereferenced) so that a caller can see it was registered.
#pragma once

#include <vector>

struct SMP_node;

// Registers a shader node that shows a movie.
void TouchQEVideoShaderNode(SMP_node* node);
// The nodes registered so far, in order.
std::vector<const SMP_node*> QR_registeredVideoNodes();
