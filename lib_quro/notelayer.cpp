#include "lib_quro/notelayer.h"

NoteLayer::~NoteLayer() {}
