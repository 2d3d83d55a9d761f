/*
 * Defines five node classes of the catalogue through the shared macro, and finds Image_Map's image
 * input by internal name.
 */
#include "QEngine/QEQuenfelStdShaderNodes.h"

#include "QEngine/QEQuenfelStdShaderNodes_Tables.h"

QE_DEFINE_STD_SHADER_NODE(Image_Map)
QE_DEFINE_STD_SHADER_NODE(Brick)
QE_DEFINE_STD_SHADER_NODE(Tile)
QE_DEFINE_STD_SHADER_NODE(Weave)
QE_DEFINE_STD_SHADER_NODE(Wave2D)

QEQuenfelInput* QEQuenfelShaderNode_Image_Map::ImageSourceInput()
{
    return InputByInternalName("Image_Source");
}
