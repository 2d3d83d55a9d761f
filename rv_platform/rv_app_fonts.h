// The framework's FreeType library handle and the few font operations the application object needs
// from RV_Font. Owns nothing; gFTLibrary is made and released by RV_App::InitRVSystem and
// RV_App::ShutdownRVSystem.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

class RV_Font;

// Null before InitRVSystem, after ShutdownRVSystem, and when FreeType could not start.
extern FT_Library gFTLibrary;

// The font operations of RV_App, one place for the calls into RV_Font. RV_Font itself is not part
// of the framework base yet: until it is, no font can be made (these give null and do nothing), so
// the interface fonts stay null and LoadCustomFonts keeps them, as when no font file exists.
//   RVi_EmbeddedBitmapFont(n)   becomes RV_Font::GetBitmapFontEmbedded(n)
//   RVi_OpenFontFile(path, f)   becomes RV_Font::GetFreeTypeFontFile(path, f)
//   RVi_SetFontPointSize        becomes font->SetPointSize(points, dpi)
//   RVi_DeleteFont              becomes delete font
RV_Font* RVi_EmbeddedBitmapFont(int number);
RV_Font* RVi_OpenFontFile(const char* path, int face);
void RVi_SetFontPointSize(RV_Font* font, int points, int dotsPerInch);
void RVi_DeleteFont(RV_Font* font);
