// A host program outside any bundle that gives the library no data folder:
// it saves the configuration and writes the CA path the library uses before
// and after initialisation into the file named by its argument.
#include "ArkelioFacade/CrawlerFacade.h"
#include "ArkelioModel/UIProcess/Configuration.h"

#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::ofstream out(argv[1], std::ios::trunc);
    out << "before: " << ArkelioNative::LibCurlCaCertificatePath << '\n';
    if (!ArkelioNative::CrawlerFacade::InitializeArkelio(true, nullptr))
        return 1;
    ArkelioNative::CrawlerFacade::SaveConfiguration();
    out << "after: " << ArkelioNative::LibCurlCaCertificatePath << '\n';
    return 0;
}
