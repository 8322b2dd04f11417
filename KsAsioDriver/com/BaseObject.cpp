/*
 * Counts each object as live with the module state for its whole lifetime.
 */
#include "com/BaseObject.h"

#include "com/ModuleState.h"

CBaseObject::CBaseObject()
{
    ModuleState::AddLiveObject();
}

CBaseObject::~CBaseObject()
{
    ModuleState::RemoveLiveObject();
}
