// The font operations of the application object: one place for RV_App's calls into RV_Font. Owns
// nothing. gFTLibrary (rv_base/rv_font.h) is made and released by RV_App::InitRVSystem and
// RV_App::ShutdownRVSystem; every face is opened on it.
#pragma once

#include "rv_base/rv_font.h"

//   RVi_EmbeddedBitmapFont(n)   RV_Font::GetBitmapFontEmbedded(n); never null
//   RVi_OpenFontFile(path, f)   RV_Font::GetFreeTypeFontFile(path, f); null when it does not open
//   RVi_SetFontPointSize        font->SetPointSize(points, dpi); nothing for a null font
//   RVi_DeleteFont              delete font
RV_Font* RVi_EmbeddedBitmapFont(int number);
RV_Font* RVi_OpenFontFile(const char* path, int face);
void RVi_SetFontPointSize(RV_Font* font, int points, int dotsPerInch);
void RVi_DeleteFont(RV_Font* font);
