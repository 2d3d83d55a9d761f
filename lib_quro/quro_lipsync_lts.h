// The phones of a spelling the dictionary lacks, from a trained letter-to-sound model: flite's CMU
// lexicon and the rules it learnt from the same dictionary the aligner reads (quro_lipsync_lts.cpp).
#pragma once

#include <string>
#include <vector>

// The CMU phones ("S", "K", "EH", ...) the model gives lower case letters a ... z; empty when the
// spelling has anything else or flite's lexicon library (libflite1) is not installed, and the
// caller falls back on QuroSpeltPhones. Safe from any thread.
std::vector<std::string> QuroModelPhones(const std::string& letters);
