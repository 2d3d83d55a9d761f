// The readers of the "movieInfo" block of the 3D scene text format and of its "flashInfo"
// sub-block: QEParser handlers that write into the current timeline gMovie. The writers are
// QEMovie::WriteMovieData and QEFlashExportParms::WriteData.
#pragma once

class BFile;
class QEParser;

// "movieInfo" { ... }: parses the block with the timeline keywords; 0.
long tovelDocCmd_movieInfoBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// "flashInfo" { ... } inside it; 0.
long movieInfoCmd_flashBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

long movieInfoCmd_getLong(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_res(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_movieName(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_movieFile(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_bgMovieOn(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_soundFile(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_soundMute(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_soundStartEnd(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_getBool(BFile*, QEParser*, char*, char*, void*);
long movieInfoCmd_getMBlur(BFile*, QEParser*, char*, char*, void*);
long flashInfoCmd_intval(BFile*, QEParser*, char*, char*, void*);
long flashInfoCmd_boolval(BFile*, QEParser*, char*, char*, void*);
long flashInfoCmd_colorval(BFile*, QEParser*, char*, char*, void*);
long flashInfoCmd_quantOptions(BFile*, QEParser*, char*, char*, void*);
long flashInfoCmd_floatval(BFile*, QEParser*, char*, char*, void*);
