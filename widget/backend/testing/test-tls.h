#pragma once
// A self-signed certificate for 127.0.0.1 and localhost, made in the test process, written as PEM
// files into `folder`.

#include <filesystem>
#include <string>

struct TestCertificate {
    std::string certificateFile;  // also the trust bundle for clients
    std::string keyFile;
};

[[nodiscard]] TestCertificate makeTestCertificate(const std::filesystem::path& folder);
