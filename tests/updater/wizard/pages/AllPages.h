/*
 * Gathers the headers of all ten wizard pages and names each one with a factory that builds it as
 * a plain WizardPage. A test can then loop over allPageFactories and get a fresh page for every
 * name, without knowing the concrete types. Each call of create builds a new page, so one test's
 * changes to a page never reach the next.
 */
#pragma once

#include "wizard/pages/ConfirmPage.h"
#include "wizard/pages/DownloadImagePage.h"
#include "wizard/pages/PreUpdateInstructionsPage.h"
#include "wizard/pages/ProgramDevicePage.h"
#include "wizard/pages/ResultsPage.h"
#include "wizard/pages/ScanPage.h"
#include "wizard/pages/SelectDevicePage.h"
#include "wizard/pages/SelectUpdatePage.h"
#include "wizard/pages/SelectVersionFilterPage.h"
#include "wizard/pages/WelcomePage.h"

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
    /* The make_unique of the concrete type is converted to a unique_ptr of the base, so every
       factory has the same signature and fits in one vector. */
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
