/*
 * Keeps the credentials and finds fault switches by name, and passes changes on to a listener when
 * one is registered.
 */
#include "SiteSim.h"

void SimFaults::SetCredentials(const std::string& user, const std::string& password) {
    {
        std::lock_guard lock(m_authMutex);
        m_authUser = user;
        m_authPassword = password;
    }
    // Called after the lock is gone, so a listener may call GetCredentials without locking
    // m_authMutex twice.
    if (SimFaultListener* listener = m_listener.load())
        listener->CredentialsChanged(user, password);
}

void SimFaults::GetCredentials(std::string& user, std::string& password) const {
    std::lock_guard lock(m_authMutex);
    user = m_authUser;
    password = m_authPassword;
}

bool SimFaults::Set(const std::string& name, long value) {
    for (const auto& [switchName, set] : m_setters) {
        if (switchName != name) continue;
        set(value);
        return true;
    }
    return false;
}

void SimFaults::Changed(const char* name, long value) {
    if (SimFaultListener* listener = m_listener.load()) listener->SwitchChanged(name, value);
}
