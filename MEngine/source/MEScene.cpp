#include "MEngine/source/MEScene.h"

MEScene* MEScene::mCurrentScene = nullptr;

MEScene::MEScene()
{
    mCurrentScene = this;
}

MEScene::~MEScene()
{
    if (mCurrentScene == this)
        mCurrentScene = nullptr;
}
