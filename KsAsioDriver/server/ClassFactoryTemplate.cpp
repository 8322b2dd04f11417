/*
 * Lists the one class the server can create: the driver's class id, made by CreateDriverInstance,
 * with no init routine.
 */
#include "com/FactoryTemplate.h"

#include "DriverIdentity.h"
#include "asio/KsAsioDriver.h"

const CFactoryTemplate ClassFactoryTemplate[] = {
    {kDriverClassName, &CLSID_SiskinAsio, CreateDriverInstance, nullptr},
};

const int ClassFactoryTemplateCount = sizeof(ClassFactoryTemplate) / sizeof(ClassFactoryTemplate[0]);
