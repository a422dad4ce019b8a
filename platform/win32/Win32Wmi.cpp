#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "platform/Wmi.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

// A BSTR that frees itself.
class Bstr {
public:
    explicit Bstr(const wchar_t* text) : m_text(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

class Win32WmiEnumerator final : public IWmiEnumerator {
public:
    Win32WmiEnumerator(IWbemServices* services, IEnumWbemClassObject* enumerator)
        : m_services(services), m_enumerator(enumerator) {
        m_services->AddRef();
    }
    ~Win32WmiEnumerator() override {
        if (m_object) m_object->Release();
        m_enumerator->Release();
        m_services->Release();
    }
    Win32WmiEnumerator(const Win32WmiEnumerator&) = delete;
    Win32WmiEnumerator& operator=(const Win32WmiEnumerator&) = delete;

    int32_t Next(WmiPowerEnable& object) override {
        if (m_object) {
            m_object->Release();
            m_object = nullptr;
        }
        ULONG returned = 0;
        HRESULT result = m_enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, &m_object, &returned);
        if (result != WBEM_S_NO_ERROR || returned == 0) {
            if (m_object) m_object->Release();
            m_object = nullptr;
            return result == WBEM_S_NO_ERROR ? hr::kFalse : result;
        }
        VARIANT value;
        VariantInit(&value);
        object = {};
        if (SUCCEEDED(m_object->Get(L"InstanceName", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
            object.instanceName = win32::FromWide(value.bstrVal);
        VariantClear(&value);
        if (SUCCEEDED(m_object->Get(L"Enable", 0, &value, nullptr, nullptr)) && value.vt == VT_BOOL)
            object.enable = value.boolVal != VARIANT_FALSE;
        VariantClear(&value);
        return 0;
    }

    int32_t PutEnable(bool enable) override {
        if (!m_object) return hr::kFail;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = enable ? VARIANT_TRUE : VARIANT_FALSE;
        HRESULT result = m_object->Put(L"Enable", 0, &value, 0);
        VariantClear(&value);
        if (FAILED(result)) return result;
        return m_services->PutInstance(m_object, WBEM_FLAG_UPDATE_ONLY, nullptr, nullptr);
    }

private:
    IWbemServices* m_services;
    IEnumWbemClassObject* m_enumerator;
    IWbemClassObject* m_object = nullptr;
};

class Win32WmiServices final : public IWmiServices {
public:
    explicit Win32WmiServices(IWbemServices* services) : m_services(services) {}
    ~Win32WmiServices() override { m_services->Release(); }
    Win32WmiServices(const Win32WmiServices&) = delete;
    Win32WmiServices& operator=(const Win32WmiServices&) = delete;

    int32_t SetProxyBlanket() override {
        return CoSetProxyBlanket(m_services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    }

    int32_t ExecQuery(const std::u16string& wql, std::unique_ptr<IWmiEnumerator>& enumerator) override {
        enumerator.reset();
        IEnumWbemClassObject* raw = nullptr;
        Bstr language(L"WQL"), query(win32::Wide(wql));
        HRESULT result = m_services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                               nullptr, &raw);
        if (SUCCEEDED(result) && raw) enumerator = std::make_unique<Win32WmiEnumerator>(m_services, raw);
        return result;
    }

private:
    IWbemServices* m_services;
};

class Win32WmiLocator final : public IWmiLocator {
public:
    explicit Win32WmiLocator(IWbemLocator* locator) : m_locator(locator) {}
    ~Win32WmiLocator() override { m_locator->Release(); }
    Win32WmiLocator(const Win32WmiLocator&) = delete;
    Win32WmiLocator& operator=(const Win32WmiLocator&) = delete;

    int32_t ConnectServer(const std::u16string& ns, std::unique_ptr<IWmiServices>& services) override {
        services.reset();
        IWbemServices* raw = nullptr;
        Bstr name(win32::Wide(ns));
        HRESULT result = m_locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &raw);
        if (SUCCEEDED(result) && raw) services = std::make_unique<Win32WmiServices>(raw);
        return result;
    }

private:
    IWbemLocator* m_locator;
};

class Win32Wmi final : public IWmi {
public:
    int32_t ComInitialize() override { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void ComUninitialize() override { CoUninitialize(); }
    int32_t InitializeSecurity() override {
        return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_DELEGATE,
                                    nullptr, EOAC_NONE, nullptr);
    }
    int32_t CreateLocator(std::unique_ptr<IWmiLocator>& locator) override {
        locator.reset();
        IWbemLocator* raw = nullptr;
        HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                          reinterpret_cast<void**>(&raw));
        if (SUCCEEDED(result) && raw) locator = std::make_unique<Win32WmiLocator>(raw);
        return result;
    }
};

}  // namespace

IWmi& RealWmi() {
    static Win32Wmi wmi;
    return wmi;
}

}  // namespace plat
