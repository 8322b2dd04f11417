#pragma once

#include "ConfirmPage.h"
#include "DownloadImagePage.h"
#include "PreUpdateInstructionsPage.h"
#include "ProgramDevicePage.h"
#include "ResultsPage.h"
#include "ScanPage.h"
#include "SelectDevicePage.h"
#include "SelectUpdatePage.h"
#include "SelectVersionFilterPage.h"
#include "WelcomePage.h"

#include <functional>
#include <memory>

/** Each of the ten pages by name, for tests that go through them all. */
struct PageFactory
{
    const char* name;
    std::function<std::unique_ptr<WizardPage>()> create;
};

template <typename PageType>
PageFactory pageFactory (const char* name)
{
    return { name, [] { return std::unique_ptr<WizardPage> (std::make_unique<PageType>()); } };
}

inline std::vector<PageFactory> allPageFactories()
{
    return { pageFactory<WelcomePage> ("Welcome"),
             pageFactory<ScanPage> ("Scan"),
             pageFactory<SelectDevicePage> ("SelectDevice"),
             pageFactory<SelectVersionFilterPage> ("SelectVersionFilter"),
             pageFactory<SelectUpdatePage> ("SelectUpdate"),
             pageFactory<ConfirmPage> ("Confirm"),
             pageFactory<PreUpdateInstructionsPage> ("PreUpdateInstructions"),
             pageFactory<DownloadImagePage> ("DownloadImage"),
             pageFactory<ProgramDevicePage> ("ProgramDevice"),
             pageFactory<ResultsPage> ("Results") };
}
