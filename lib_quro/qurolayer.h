// QuroLayer: the base of every layer of a document's tree. The base owns nothing; a layer of group
// kind owns its children and exposes them through CountLayers and Layer.
#pragma once

class QuroLayer {
public:
    // Layer type codes returned by LayerType(); 3 to 6 are the group kinds.
    enum {
        LT_UNKNOWN = 0,
        LT_VECTOR = 1,
        LT_IMAGE = 2,
        LT_GROUP = 3,
        LT_BONE = 4,
        LT_SWITCH = 5,
        LT_PARTICLE = 6,
        LT_NOTE = 7,
        LT_3D = 8,
        LT_AUDIO = 9,
        LT_PATCH = 10
    };

    QuroLayer() {}
    virtual ~QuroLayer() {}
    QuroLayer(const QuroLayer&) = delete;
    QuroLayer& operator=(const QuroLayer&) = delete;

    virtual int LayerType() const { return LT_UNKNOWN; }
    bool IsGroupType() const
    {
        int type = LayerType();
        return type >= LT_GROUP && type <= LT_PARTICLE;
    }

    // Children of a group-kind layer, bottom first; the base has none.
    virtual int CountLayers() const { return 0; }
    virtual QuroLayer* Layer(int) const { return nullptr; }
};
