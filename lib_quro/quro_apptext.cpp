/*
 * Passes text and image requests to the application object; without one, texts fall back to the
 * default inside the request and images to null.
 */
#include "lib_quro/quro_apptext.h"

#include "rv_platform/rv_app.h"

#include <cstring>

const char* QuroAppString(const char* keyAndDefault)
{
    if (RV_App* app = RV_App::gApp)
        return app->AppString(keyAndDefault);
    if (!keyAndDefault)
        return "";
    // The first equals sign splits the request, so "key=a=b" yields "a=b".
    const char* equals = std::strchr(keyAndDefault, '=');
    return equals ? equals + 1 : "";
}

const RV_image* QuroResourceImage(const char* name)
{
    if (RV_App* app = RV_App::gApp)
        return app->ResourceImage(name);
    return nullptr;
}

std::string QuroDocumentEndsText(int lastFrame)
{
    return std::string(QuroAppString("/Windows/MainLayer/PastTheEnd=The document ends at frame ")) +
           std::to_string(lastFrame) + ".";
}
