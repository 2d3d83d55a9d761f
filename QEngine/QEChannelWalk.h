// QEChannelWalk: a walk over an actor's animated channels. Owns nothing.
#pragma once

#include "QEngine/QEActor3D.h"
#include "QEngine/QEParm.h"

#include <cstdint>

// Calls fn on every channel of the actor, in list order; a null actor or list is no channel.
template <class Fn>
void ForEachChannel(QEActor3D* actor, Fn fn)
{
    if (actor == nullptr || actor->mParmList == nullptr)
        return;
    for (int32_t i = 1; i <= actor->mParmList->Count(); ++i)
        if (QEParm* p = dynamic_cast<QEParm*>(actor->mParmList->NthItem(i)))
            fn(p);
}
