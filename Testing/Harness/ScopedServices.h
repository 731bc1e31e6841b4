#pragma once
// Installs a service record for the lifetime of a test scope and puts the previous record back after.
//
//     ObjectServices services = GetObjectServices();
//     services.transformHierarchy = &fake;
//     ScopedServices<ObjectServices, GetObjectServices, InstallObjectServices> scope(services);
template<class Record, const Record& (*Get)(), void (*Install)(const Record&)>
class ScopedServices
{
public:
    explicit ScopedServices(const Record& services) : m_Previous(Get()) { Install(services); }
    ~ScopedServices() { Install(m_Previous); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Record m_Previous;
};
