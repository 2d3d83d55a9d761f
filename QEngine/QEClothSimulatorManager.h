// QEClothSimulatorManager: the scene's cloth simulators, the current one, their unique names and
// the cache and writing operations over all of them, and the figure sub-meshes that cloth and
// collision figures use. Owns the simulators and the sub-meshes; borrows the scene.
#pragma once

#include "Base/BArrayString.h"
#include "Base/BDependentProvider.h"
#include "Base/BGeom.h"

#include <string>
#include <vector>

class BFile;
class QEActor3D;
class QEClothSimulator;
class QEFigure;
class QEFigureSubUnimesh;
class QEScene;

// The cloth code's scratch vertex buffer; nothing here allocates it, a manager's destructor frees it.
extern VERTEX* clothTmpVerts;

class QEClothSimulatorManager : public BDependentProvider {
public:
    explicit QEClothSimulatorManager(QEScene* scene);
    // Destroys the simulators and the sub-meshes still listed.
    ~QEClothSimulatorManager() override;

    QEClothSimulator* FindSimulator(const char* name) const;
    // False, current kept, when no simulator has the name.
    bool SetCurSimulator(const char* name);
    // False for null and (reported) for a simulator not listed.
    bool SetCurSimulator(QEClothSimulator* simulator);
    // Unlists without destroying; the current one becomes the follower of the removed one, the
    // first when it was last, none when the list is empty.
    bool RemoveSimulator(QEClothSimulator* simulator);
    void SimulatorNames(BArrayString& out) const;
    // The first simulator that has the actor as a cloth actor.
    QEClothSimulator* ItsSimulator(const QEActor3D* actor) const;
    // "" becomes "Sim_1"; a taken name becomes the text before its last '_' (empty when there is
    // none or it is the first character), '_' and the first free number.
    void GiveUniqueSimulatorName(std::string& name) const;
    void WriteSimulators(BFile* file) const;
    void SaveCacheFiles();
    bool IsCachesNew() const;
    // The sub-mesh of the figure without the named body parts, made when missing; marked in use.
    QEFigureSubUnimesh* FindOrCreateSubUnimesh(QEFigure* figure, const BArrayString& excluded);
    void UpdateSubUniMeshData(QEFigure* figure, const BArrayString& excluded);
    // Keeps exactly the sub-meshes the collision figures of all simulators need.
    void SyncFigUnimeshes();

    QEScene* scene;                              // borrows
    std::vector<QEClothSimulator*> simulators;   // owns, in the order added
    std::vector<QEFigureSubUnimesh*> subMeshes;  // owns
    QEClothSimulator* curSimulator = nullptr;    // borrows one of simulators; null for none
};
