import { bitIdentityTests, unreducedTests } from "./bits.js";

bitIdentityTests(true);
unreducedTests(true);
