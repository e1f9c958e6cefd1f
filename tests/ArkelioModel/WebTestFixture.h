/*
 * Runs each test against its own local TLS server by redirecting the application's shared
 * configuration, trusted certificate file and reported system version. SetUp saves the old
 * configuration and certificate path before changing them, and TearDown restores them. The test
 * thread sets the answer with Reply and the server thread fetches it through Answer, with a mutex
 * between them.
 */
#pragma once

#include "ArkelioModel/Mac/MacResourcesRepository.h"
#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "TestHttpsServer.h"
#include "platform/macos/SystemVersion.h"

#include <gtest/gtest.h>

#include <mutex>

// Refers to the application's live configuration, so changes through it take effect for the code
// under test.
inline ArkelioNative::Configuration& Conf()
{
    return *ArkelioNative::Model::Application::Instance()->GetConfiguration();
}

// A configuration pointed at a loopback server, restored afterwards.
class WebFixture : public ::testing::Test
{
protected:
    // Without a handler, requests go to the virtual Answer, which a derived fixture can override.
    explicit WebFixture(TestHttpsServer::Handler handler = nullptr)
        : server(handler ? std::move(handler) : [this](const TestRequest& r) { return Answer(r); })
    { }

    void SetUp() override
    {
        InitResources();
        saved = Conf();
        Conf().baseServerDomain = server.BaseDomain();
        Conf().serverPrefix.clear();
        Conf().UserName = "user";
        Conf().PassWord = "secret";
        Conf().PC = "Mac";
        Conf().HttpTimeoutMs = 900000;
        savedCa = ArkelioNative::LibCurlCaCertificatePath;
        ArkelioNative::LibCurlCaCertificatePath = testpki::Authority::Instance().caFile;
        ArkelioNative::BuildConfiguration::SetDomainSubprefix("");
        // A fixed version keeps the platform text in requests the same on every machine.
        vlmac::setSystemVersionHandler([](int& a, int& b, int& c) {
            a = 10;
            b = 5;
            c = 8;
        });
    }
    void TearDown() override
    {
        vlmac::setSystemVersionHandler(nullptr);
        ArkelioNative::BuildConfiguration::SetDomainSubprefix("");
        ArkelioNative::LibCurlCaCertificatePath = savedCa;
        Conf() = saved;
    }

    virtual TestResponse Answer(const TestRequest&)
    {
        std::lock_guard<std::mutex> lock(answerMutex);
        return next;
    }
    void Reply(const std::string& body, int status = 200, bool stall = false)
    {
        std::lock_guard<std::mutex> lock(answerMutex);
        // Stays in force for all later requests until the next call.
        next = TestResponse{ status, body, stall };
    }

    std::mutex answerMutex;
    TestResponse next;
    TempUserDataFolder folder;
    // Declared after the mutex and the answer, so it is destroyed first and its thread has ended
    // before they go.
    TestHttpsServer server;
    ArkelioNative::Configuration saved;
    std::string savedCa;
};
