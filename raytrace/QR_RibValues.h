// QR_RibValues: the word-level layer of the RIB reader: words, numbers and bracketed number lists
// picked out of the current line (lists may run on over further lines, read into the caller's
// line buffer), and token/value parameter lists converted for the ...V requests. Owns nothing:
// converted pairs belong to the caller, who frees them with QR_parse_freeTokenValuePairs.
#pragma once

#include <cstdio>

struct QR_World;
struct QR_CV;
struct QR_point3;
struct QR_point4;
struct QR_texture2;

enum {
    QR_RIB_LINE_SIZE = 4096,  // the line buffer every reader shares; a line holds 4,095 characters
    QR_RIB_TOKEN_SIZE = 32,   // a converted token's buffer: longer names are cut to 31 characters
};

// Positions are pointers into the current line buffer (or the text given); null is "none".
// Blanks are spaces and tabs.

// The first non-blank character after the first run of blanks of `text` (the terminator when the
// run ends the text); null when the text holds no blank.
char* QR_parse_skipWhiteSpace(char* text);

// One word (at most 63 characters), integer or real at `text`; a value that does not convert
// leaves its destination unchanged. The answer is the next word on the line, else the start of
// the next line read into `line`, or null at the end of the stream.
char* QR_parseToken(char* line, char* text, FILE* stream, char* word);
char* QR_parseInt(char* line, char* text, FILE* stream, int* value);
char* QR_parseFloat(char* line, char* text, FILE* stream, float* value);

// List readers: read `count` elements from the list at `text` (just after its opening bracket when
// one opens before any closing bracket, else at the text itself), reading further lines while the
// list stays open. The answer is where reading goes on after the list (two characters after its
// closing bracket, else the start of the next line), null when the list closes early or the
// stream ends.
char* QR_parseFloats(char* line, char* text, FILE* stream, float* values, int count);
// Triples into P (copied into Pref), N, or pairs into s and t of successive control vertices.
char* QR_parsePoints(char* line, char* text, FILE* stream, QR_CV* cvs, int count);
char* QR_parseNormals(char* line, char* text, FILE* stream, QR_CV* cvs, int count);
char* QR_parseParams(char* line, char* text, FILE* stream, QR_CV* cvs, int count);
char* QR_parseNormals2(char* line, char* text, FILE* stream, QR_point3* normals, int count);
char* QR_parseParams2(char* line, char* text, FILE* stream, QR_texture2* params, int count);
char* QR_parseNuPoints(char* line, char* text, FILE* stream, QR_point4* points, int count);
// Triples until the list closes, at most `capacity`; *count receives how many. Null when the
// list closes inside a triple, ends its line right at the bracket, runs past `capacity` or the
// stream ends.
char* QR_parsePoints2(char* line, char* text, FILE* stream, QR_point3* points, int* count, int capacity);

// Converts the "token" value pairs of `text` into tokens[] and values[] (room for 1,024 each;
// the text is written into). Each token is a 32-byte buffer; each value an array laid out by the
// token's declared type: floats, count / 3 triples, or a copy of the string. 0 on success; 1 for
// an undeclared token, reported by its text and "Undeclared variable" (code 2, severity 2), *n
// then counting the pairs converted before it. An empty string value drops its pair.
int QR_parse_convertStringToTokenValuePairs(QR_World* world, char* text, int* n, char** tokens,
                                            void** values);
// The same conversion of a text whose values are all bracketed lists: after each value reading
// goes on past the next closing bracket, and an empty string value is an empty copy, counted.
// The stream and line buffer are not read.
int QR_parse_convertStreamToTokenValuePairs(QR_World* world, FILE* stream, char* text, char* line, int* n,
                                            char** tokens, void** values);
// Frees tokens[i] and values[i] for i below n.
void QR_parse_freeTokenValuePairs(QR_World* world, int n, char** tokens, void** values);
