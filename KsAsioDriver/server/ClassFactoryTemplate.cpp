#include "FactoryTemplate.h"

#include "DriverIdentity.h"
#include "KsAsioDriver.h"

const CFactoryTemplate ClassFactoryTemplate[] = {
    {kDriverClassName, &CLSID_SiskinAsio, CreateDriverInstance, nullptr},
};

const int ClassFactoryTemplateCount = sizeof(ClassFactoryTemplate) / sizeof(ClassFactoryTemplate[0]);
