#include "BaseObject.h"

#include "ModuleState.h"

CBaseObject::CBaseObject()
{
    ModuleState::AddLiveObject();
}

CBaseObject::~CBaseObject()
{
    ModuleState::RemoveLiveObject();
}
