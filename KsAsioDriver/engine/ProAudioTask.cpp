/*
 * Loads avrt.dll and, when its characteristics function is found, registers the thread under the
 * Pro Audio task and sets normal priority when that function exists. The destructor reverts only
 * when both the task handle and the revert function were had.
 */
#include "engine/ProAudioTask.h"

namespace
{
    typedef HANDLE(WINAPI* SetCharacteristicsFunction)(LPCWSTR task, LPDWORD taskIndex);
    typedef BOOL(WINAPI* SetPriorityFunction)(HANDLE task, int priority);

    constexpr int kAvrtPriorityNormal = 0;
}

CProAudioTask::CProAudioTask()
    : m_avrt(L"avrt.dll")
{
    auto setCharacteristics = m_avrt.Find<SetCharacteristicsFunction>("AvSetMmThreadCharacteristicsW");
    auto setPriority = m_avrt.Find<SetPriorityFunction>("AvSetMmThreadPriority");
    m_revert = m_avrt.Find<RevertFunction>("AvRevertMmThreadCharacteristics");
    if (setCharacteristics == nullptr)
        return;

    DWORD taskIndex = 0;
    m_task = setCharacteristics(L"Pro Audio", &taskIndex);
    if (m_task != nullptr && setPriority != nullptr)
        setPriority(m_task, kAvrtPriorityNormal);
}

CProAudioTask::~CProAudioTask()
{
    if (m_task != nullptr && m_revert != nullptr)
        m_revert(m_task);
}
