// QEStitchActorDynamicProperty: an actor's cloth material values, kept in its property registry (id
// "sdyp") and read from and written as the actor block's "stitchActorDynamicProperties" block.
// Owns its values only. Beside it the keyword table of the material values, shared by every block
// that stores them.
#pragma once

#include "Base/BCollisionTypes.h"
#include "Base/BPropertyRegistery.h"

#include <cstdint>

class BFile;
class QEParser;

class QEStitchActorDynamicProperty : public BDynamicProperty {
public:
    static constexpr uint32_t kID = 0x73647970;  // "sdyp"

    QEStitchActorDynamicProperty() : BDynamicProperty(kID) {}
    ~QEStitchActorDynamicProperty() override = default;

    // The block with every material value but the two reserved floats; nothing for a null owner.
    void Write(BFile* file, void* owner) override;

    StitchVertsGroupProperties mValues;
};

// The material value of that exact keyword (the nineteen floats, or the three integers) takes the
// value; false, nothing stored, for another keyword.
bool SetStitchRealByKeyword(StitchVertsGroupProperties& record, const char* keyword, float value);
bool SetStitchIntByKeyword(StitchVertsGroupProperties& record, const char* keyword, int value);
// Enters the nineteen float keywords with realHandler and the three integer ones with intHandler.
using QEStitchKeywordHandler = long (*)(BFile*, QEParser*, char*, char*, void*);
void AddStitchKeywordCommands(QEParser& parser, QEStitchKeywordHandler realHandler,
                              QEStitchKeywordHandler intHandler);

// "stitchActorDynamicProperties" in an actor block: the actor's property (made with the defaults
// when it has none) takes the values the block gives; the others stay. Returns 0.
long actorBlockCmd_stitchActorDynamicProperties(BFile* file, QEParser* parser, char* keyword, char* text,
                                                void* data);
long stitchActorProperty_getReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long stitchActorProperty_getInt(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
