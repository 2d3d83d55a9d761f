// Pose file headers and the clearing of a figure's keys before a pose is played onto it, as the
// pose-library reader (QEScene::ReadPoseLibraryFile, QEPoseHeader.cpp) uses them to repose a pose
// made for another figure. Owns nothing.
#pragma once

class BArrayString;
class QEFigure;

// The frame count of a pose file's "clearFigureKeys" line among its first 20 lines, 0 when there
// is none or the file does not open. targetFigure and refFigure (256 bytes each, may be null) are
// emptied and take the words of "targetFigure" and "refFigure" (at most 255 characters); layers
// (may be null) gets the names of the "addlayer" lines after "includedLayers". With all three
// null, reading stops at the "clearFigureKeys" line.
int GetKorvuFileFrameCount(const char* path, char* targetFigure, char* refFigure, BArrayString* layers);
// Every channel of the figure's actors keeps only a key at frame 0 holding its current value and
// leaves every animation layer; nothing for null.
void ClearFigureKeysAllLayers(QEFigure* figure);
