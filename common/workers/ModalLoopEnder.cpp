/*
 * Ends a page's modal loop from any thread by posting to the message thread. A shared flag,
 * cleared by the destructor, lets a posted end see that its ender is gone.
 */
#include "workers/ModalLoopEnder.h"

ModalLoopEnder::ModalLoopEnder (juce::Component* modalPage)
    : page (modalPage),
      wanted (std::make_shared<std::atomic<bool>> (modalPage != nullptr))
{
}

ModalLoopEnder::~ModalLoopEnder()
{
    wanted->store (false);
}

void ModalLoopEnder::endLoop (int result) const
{
    if (! wanted->load())
        return;

    juce::MessageManager::callAsync ([target = page, stillWanted = wanted, result]
    {
        if (! stillWanted->load())
            return;

        if (auto* component = target.getComponent())
            component->exitModalState (result);
    });
}
