// RV_MovieReader: reads the frames of a movie file into 32-bit images (the bytes alpha, red, green,
// blue). Owns its back end (a QTReader), null while closed.
#pragma once

#include <memory>
#include <string>

class QTReader;
struct RV_image;

class RV_MovieReader {
public:
    RV_MovieReader();   // closed
    ~RV_MovieReader();  // closes the movie
    RV_MovieReader(const RV_MovieReader&) = delete;
    RV_MovieReader& operator=(const RV_MovieReader&) = delete;

    // Closes any open movie; true only when the path's supertype is "video" and the movie opens.
    // why (when given) gets the reader's reason for refusing a movie it recognised, else is emptied;
    // without why that reason is printed on standard error.
    bool Open(const char* path, std::string* why = nullptr);
    void Close();
    bool IsOpen() const { return fReader != nullptr; }

    // The movie's values; a closed reader answers 1 frame, 30 fps, 8 x 8 pixels, frame 0.
    int GetNumFrames() const;
    float GetFps() const;
    int GetWidth() const;  // pixels
    int GetHeight() const;
    int GetCurFrame() const;
    // Frame number frame (modulo the frame count; below 0 gives frame 0) into an image the caller
    // set up at the movie's size: 32 bits copied, 16 and 8 bits dithered. Nothing while closed.
    void ReadFrame(int frame, RV_image* image);

private:
    std::unique_ptr<QTReader> fReader;  // owns; null when closed
};
