// RV_MovieReader: reads the frames of a movie file into 32-bit images. Owns its open movie. No
// movie decoder is built in yet: Open finds no movie to open, and a closed reader has one frame.
#pragma once

struct RV_image;

class RV_MovieReader {
public:
    RV_MovieReader();                   // closed
    ~RV_MovieReader();                  // closes the movie
    RV_MovieReader(const RV_MovieReader&) = delete;
    RV_MovieReader& operator=(const RV_MovieReader&) = delete;

    // Closes any open movie; true only when the path's supertype is "video" and the movie opens.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return fOpen; }

    int GetWidth() const { return fWidth; }       // pixels; 0 when closed
    int GetHeight() const { return fHeight; }
    int GetNumFrames() const { return fOpen ? fNumFrames : 1; }
    // Reads the frame into an image the caller set up at the movie's size, 32 bits per pixel (the
    // bytes alpha, red, green, blue). Nothing happens while no movie is open.
    void ReadFrame(int frame, RV_image* image);

private:
    bool fOpen;
    int fWidth;
    int fHeight;
    int fNumFrames;
};
